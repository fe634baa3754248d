/*
 * Checks a chained hash table by adding entries whose keys share or miss a bucket, then reading
 * each bucket back as a list of names through Chain and searching one with a predicate through
 * Find.
 */
#include "win95/hash_templ.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Keyed {
  uint32_t key;
  std::string name;
};

// The key is its own hash, which lets the tests choose buckets directly.
uint32_t HashFunction(const Keyed& e) { return e.key; }

std::vector<std::string> ChainNames(const HashTable<Keyed>& t, uint32_t hash) {
  std::vector<std::string> names;
  for (auto* n = t.Chain(hash); n; n = n->next) names.push_back(n->value.name);
  return names;
}

TEST(HashTable, NewEntriesGoToTheHeadOfTheirBucket) {
  HashTable<Keyed> t;
  EXPECT_EQ(t.BucketCount(), 64u);
  t.Add({5, "first"});
  t.Add({69, "second"});  // 69 & 63 == 5
  t.Add({6, "other"});
  t.Add({5, "third"});    // duplicates are kept
  EXPECT_EQ(t.Count(), 4u);
  EXPECT_EQ(ChainNames(t, 5), (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(ChainNames(t, 6), (std::vector<std::string>{"other"}));
  EXPECT_TRUE(ChainNames(t, 7).empty());

  const Keyed* found = t.Find(5, [](const Keyed& e) { return e.key == 5; });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "third");
  EXPECT_EQ(t.Find(5, [](const Keyed& e) { return e.key == 99; }), nullptr);
}

}  // namespace
