#pragma once
// The program's doubly linked list: nodes in a ring through a sentinel, a
// count, and an array of element pointers rebuilt on the first indexed
// access after a change, so that At is constant time between changes.
//
// Each module names the failure hook its lists call on misuse (an index out
// of range, the first element of an empty list, removal from an empty list,
// stepping an iterator past the end): Fail_NoOp carries on, FatalErrorExit
// ends the program. The hook gets a null message and the type name. After a
// hook that returns, element access answers a zeroed stand-by element, so
// nothing outside the list is ever read.
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "win95/fail.h"

template <class T>
struct List_Member_Base {
  List_Member_Base* prev;
  List_Member_Base* next;
  List_Member_Base() : prev(this), next(this) {}
  List_Member_Base(const List_Member_Base&) = delete;
  List_Member_Base& operator=(const List_Member_Base&) = delete;
};

template <class T>
struct List_Member : List_Member_Base<T> {
  T data;
  explicit List_Member(const T& element) : data(element) {}
};

// The element answered after a misuse hook returns: value-initialised afresh each time.
template <class T>
T& List_MisuseElement() {
  static_assert(std::is_default_constructible_v<T>, "a list element answered after misuse must be default-constructible");
  static T element{};
  if constexpr (std::is_copy_assignable_v<T>) element = T{};
  return element;
}

// Calls a module's hook as every hook is called: a null message, then the type name.
template <FailHook Fail>
void List_CallFailHook(const char* typeName) {
  FailHook hook = Fail;  // through the plain pointer type: the hook's message is null, not a format
  hook(nullptr, typeName);
}

template <class T, FailHook Fail>
class List_Iterator_Forward;
template <class T, FailHook Fail>
class ConstList_Iterator_Forward;
template <class T, FailHook Fail>
class ConstList_Iterator_Backward;

template <class T, FailHook Fail = Fail_NoOp>
class List {
 public:
  List() = default;
  ~List() {
    Empty();
    delete[] cache_;
  }
  List(const List& other) : List() { Append(other); }
  List& operator=(const List& other) {
    if (this != &other) {
      Empty();
      Append(other);
    }
    return *this;
  }
  List(List&& other) : List() { Swap(other); }
  List& operator=(List&& other) {
    if (this != &other) {
      Empty();
      Swap(other);
    }
    return *this;
  }

  int Count() const { return count_; }

  // Appends a copy of the element at the tail.
  void AddTail(const T& element) {
    List_Member<T>* node = new List_Member<T>(element);
    node->next = Sentinel();
    node->prev = Sentinel()->prev;
    Sentinel()->prev->next = node;
    Sentinel()->prev = node;
    count_++;
    Changed();
  }

  T& First() {
    if (count_ == 0 || Sentinel()->next == Sentinel()) return Misuse();
    return static_cast<List_Member<T>*>(Sentinel()->next)->data;
  }
  const T& First() const { return const_cast<List*>(this)->First(); }

  T& At(int index) {
    if (index < 0 || index >= count_) return Misuse();
    if (!cacheValid_) RebuildCache();
    if (!cache_[index]) return Misuse();  // the ring holds fewer nodes than counted
    return *cache_[index];
  }
  const T& At(int index) const { return const_cast<List*>(this)->At(index); }

  // Removes the first element equal to the given one; answers whether one was found.
  bool Remove(const T& element) {
    if (count_ == 0 || Sentinel()->next == Sentinel()) {
      Misuse();
      return false;
    }
    for (List_Member_Base<T>* n = Sentinel()->next; n != Sentinel(); n = n->next) {
      if (static_cast<List_Member<T>*>(n)->data == element) {
        Unlink(n);
        return true;
      }
    }
    return false;
  }

  // Deletes every node, last first (what pointer elements point to is kept).
  void Empty() {
    while (count_ != 0) {
      List_Member_Base<T>* last = Sentinel()->prev;
      if (last == Sentinel()) {
        Misuse();
        count_--;
        Changed();
        continue;
      }
      Unlink(last);
    }
  }

 private:
  friend class List_Iterator_Forward<T, Fail>;
  friend class ConstList_Iterator_Forward<T, Fail>;
  friend class ConstList_Iterator_Backward<T, Fail>;

  static T& Misuse() {
    List_CallFailHook<Fail>(typeid(List).name());
    return List_MisuseElement<T>();
  }

  void Changed() {
    delete[] cache_;
    cache_ = nullptr;
    cacheValid_ = 0;
  }

  void Unlink(List_Member_Base<T>* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // Every node but the ring's end, which is never unlinked, holds an element.
    delete static_cast<List_Member<T>*>(node);
    count_--;
    Changed();
  }

  void RebuildCache() {
    delete[] cache_;
    cache_ = new T*[count_ + 1];
    int i = 0;
    for (List_Member_Base<T>* n = Sentinel()->next; n != Sentinel() && i < count_; n = n->next)
      cache_[i++] = &static_cast<List_Member<T>*>(n)->data;
    while (i <= count_) cache_[i++] = nullptr;
    cacheValid_ = 1;
  }

  void Append(const List& other) {
    for (List_Member_Base<T>* n = other.Sentinel()->next; n != other.Sentinel(); n = n->next)
      AddTail(static_cast<List_Member<T>*>(n)->data);
  }

  // The rings' ends live in the lists, so the nodes next to each are
  // pointed at their new end.
  void Swap(List& other) {
    std::swap(ring_.next, other.ring_.next);
    std::swap(ring_.prev, other.ring_.prev);
    TakeRingFrom(other);
    other.TakeRingFrom(*this);
    std::swap(count_, other.count_);
    std::swap(cache_, other.cache_);
    std::swap(cacheValid_, other.cacheValid_);
  }

  // After a swap of ends: links that still name from's end (an empty ring,
  // or the outer nodes' links) are pointed at this list's.
  void TakeRingFrom(List& from) {
    if (ring_.next == &from.ring_) {
      ring_.next = ring_.prev = &ring_;
    } else {
      ring_.next->prev = &ring_;
      ring_.prev->next = &ring_;
    }
  }

  List_Member_Base<T>* Sentinel() const { return const_cast<List_Member_Base<T>*>(&ring_); }

  // The ring's end, in the list rather than on the heap: an empty list
  // takes no allocation. It holds no element.
  List_Member_Base<T> ring_;
  int count_ = 0;
  T** cache_ = nullptr;
  unsigned char cacheValid_ = 0;
};

// Walks a list from the first element to the last; elements may be changed.
template <class T, FailHook Fail = Fail_NoOp>
class List_Iterator_Forward {
 public:
  explicit List_Iterator_Forward(List<T, Fail>* list) : list_(list), current_(list->Sentinel()->next) {}
  bool Done() const { return current_ == list_->Sentinel(); }
  void Next() {
    if (Done()) {
      Misuse();
      return;
    }
    current_ = current_->next;
  }
  T& operator*() const { return Done() ? Misuse() : static_cast<List_Member<T>*>(current_)->data; }
  T* operator->() const { return &**this; }

 private:
  static T& Misuse() {
    List_CallFailHook<Fail>(typeid(List_Iterator_Forward).name());
    return List_MisuseElement<T>();
  }
  List<T, Fail>* list_;
  List_Member_Base<T>* current_;
};

// Walks a list from the first element to the last, read-only.
template <class T, FailHook Fail = Fail_NoOp>
class ConstList_Iterator_Forward {
 public:
  explicit ConstList_Iterator_Forward(const List<T, Fail>* list) : list_(list), current_(list->Sentinel()->next) {}
  bool Done() const { return current_ == list_->Sentinel(); }
  void Next() {
    if (Done()) {
      Misuse();
      return;
    }
    current_ = current_->next;
  }
  const T& operator*() const { return Done() ? Misuse() : static_cast<const List_Member<T>*>(current_)->data; }
  const T* operator->() const { return &**this; }

 private:
  static const T& Misuse() {
    List_CallFailHook<Fail>(typeid(ConstList_Iterator_Forward).name());
    return List_MisuseElement<T>();
  }
  const List<T, Fail>* list_;
  const List_Member_Base<T>* current_;
};

// Walks a list from the last element to the first, read-only.
template <class T, FailHook Fail = Fail_NoOp>
class ConstList_Iterator_Backward {
 public:
  explicit ConstList_Iterator_Backward(const List<T, Fail>* list) : list_(list), current_(list->Sentinel()->prev) {}
  bool Done() const { return current_ == list_->Sentinel(); }
  void Next() {
    if (Done()) {
      Misuse();
      return;
    }
    current_ = current_->prev;
  }
  const T& operator*() const { return Done() ? Misuse() : static_cast<const List_Member<T>*>(current_)->data; }
  const T* operator->() const { return &**this; }

 private:
  static const T& Misuse() {
    List_CallFailHook<Fail>(typeid(ConstList_Iterator_Backward).name());
    return List_MisuseElement<T>();
  }
  const List<T, Fail>* list_;
  const List_Member_Base<T>* current_;
};
