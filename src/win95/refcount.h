#pragma once
// Objects shared by several holders: created with one reference; whoever
// drops the last reference destroys the object through its virtual
// destructor.

class RefCountObject {
 public:
  RefCountObject() = default;
  RefCountObject(const RefCountObject&) = delete;
  RefCountObject& operator=(const RefCountObject&) = delete;

  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }
  int RefCount() const { return refCount; }

 protected:
  virtual ~RefCountObject() = default;

 private:
  int refCount = 1;
};
