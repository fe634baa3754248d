#pragma once
// A fixed-size chained hash table (64 buckets, insertion at the head of a
// chain, no removal, no duplicate check, no rehashing). Used for registries
// that fill once at start-up and are only looked up afterwards.
//
// The value type supplies its hash through an overload of
//   uint32_t HashFunction(const T& value);
// found by argument-dependent lookup. Lookups walk one bucket's chain from
// its head, so among equal keys the newest registration is seen first.
#include <cstdint>
#include <new>

template <class T>
class _base_HashTable {
 public:
  struct Node {
    T value;
    Node* next;
  };

  _base_HashTable() : entries(0), buckets(64), mask(63), table(new Node*[64]()) {}
  _base_HashTable(const _base_HashTable&) = delete;
  _base_HashTable& operator=(const _base_HashTable&) = delete;

  virtual ~_base_HashTable() {
    for (uint32_t b = 0; b < buckets; ++b) {
      Node* n = table[b];
      while (n) {
        Node* next = n->next;
        DeleteNode(n);
        n = next;
      }
    }
    delete[] table;
  }

  uint32_t Count() const { return entries; }
  uint32_t BucketCount() const { return buckets; }
  uint32_t BucketOf(uint32_t hash) const { return hash & mask; }

  // The head of the chain that a value with this hash lives in.
  const Node* Chain(uint32_t hash) const { return table[hash & mask]; }

 protected:
  // Allocates a node holding a copy of value and the given next link;
  // null when memory cannot be had.
  virtual Node* NewNode(const T& value, Node* next) {
    void* raw = AllocateNode();
    if (!raw) return nullptr;
    return new (raw) Node{value, next};
  }
  virtual void* AllocateNode() { return ::operator new(sizeof(Node), std::nothrow); }
  virtual void DeleteNode(Node* node) {
    if (!node) return;
    node->~Node();
    ::operator delete(node);
  }

  uint32_t entries;
  uint32_t buckets;
  uint32_t mask;
  Node** table;
};

template <class T>
class HashTable : public _base_HashTable<T> {
 public:
  using Node = typename _base_HashTable<T>::Node;

  // Puts a copy of value at the head of its bucket; answers the new node,
  // or null when memory cannot be had (the table is then unchanged).
  Node* Add(const T& value) {
    uint32_t b = HashFunction(value) & this->mask;
    Node* n = this->NewNode(value, this->table[b]);
    if (!n) return nullptr;
    this->table[b] = n;
    ++this->entries;
    return n;
  }

  // The first value in the chain of hash for which match(value) is true.
  template <class Match>
  const T* Find(uint32_t hash, Match match) const {
    for (const Node* n = this->Chain(hash); n; n = n->next)
      if (match(n->value)) return &n->value;
    return nullptr;
  }
};
