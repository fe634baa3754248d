#pragma once
// The reference count shared by the image library's objects: one reference
// at construction; releasing the last one deletes the object.
#include <cstdint>

namespace QelTl {

class RefCntObj {
 public:
  RefCntObj() = default;
  RefCntObj(const RefCntObj&) = delete;
  RefCntObj& operator=(const RefCntObj&) = delete;
  virtual ~RefCntObj() = default;
  void AddRef() { ++RefCount; }
  void Release() {
    if (RefCount-- == 1) delete this;
  }

 private:
  int32_t RefCount = 1;
};

}  // namespace QelTl
