#include "admission.h"

#include <gtest/gtest.h>

namespace room {
namespace {

using Verdict = Admitted::Verdict;

TEST(AdmissionTest, CapsEachAddressAndFreesTheSlotOnRelease) {
  Admission admission(AdmissionLimits{100, 2});
  EXPECT_EQ(admission.admit({1, 0}, "10.0.0.1").verdict, Verdict::kAdmit);
  EXPECT_EQ(admission.admit({2, 0}, "10.0.0.1").verdict, Verdict::kAdmit);
  EXPECT_EQ(admission.admit({3, 0}, "10.0.0.1").verdict, Verdict::kAddressFull);
  EXPECT_EQ(admission.admit({4, 0}, "10.0.0.2").verdict, Verdict::kAdmit);
  admission.released(1);
  admission.released(1);  // a second release of the same socket changes nothing
  EXPECT_EQ(admission.admit({5, 0}, "10.0.0.1").verdict, Verdict::kAdmit);
  EXPECT_EQ(admission.admit({6, 0}, "10.0.0.1").verdict, Verdict::kAddressFull);
  EXPECT_EQ(admission.open(), 3u);

  Admission unlimited(AdmissionLimits{100, 0});
  for (std::uint64_t id = 1; id <= 50; ++id) EXPECT_EQ(unlimited.admit({id, 0}, "127.0.0.1").verdict, Verdict::kAdmit);
}

TEST(AdmissionTest, AtTheCapTheOldestUnjoinedSocketGivesWay) {
  Admission admission(AdmissionLimits{3, 0});
  admission.admit({1, 0}, "a");
  admission.admit({2, 1}, "b");
  admission.admit({3, 0}, "c");
  admission.joined(1);

  Admitted fourth = admission.admit({4, 0}, "d");
  EXPECT_EQ(fourth.verdict, Verdict::kAdmit);
  ASSERT_TRUE(fourth.evict.has_value());
  EXPECT_EQ(fourth.evict->connection, 2u);  // 1 joined, so 2 is the oldest still waiting
  EXPECT_EQ(fourth.evict->shard, 1u);
  admission.released(2);  // the evicted socket's own close later is harmless
  EXPECT_EQ(admission.open(), 3u);

  admission.joined(3);
  admission.joined(4);
  Admitted full = admission.admit({5, 0}, "e");
  EXPECT_EQ(full.verdict, Verdict::kServerFull);  // every socket holds a seat: nobody to evict
  EXPECT_FALSE(full.evict.has_value());
  admission.released(3);
  EXPECT_EQ(admission.admit({6, 0}, "e").verdict, Verdict::kAdmit);
}

}  // namespace
}  // namespace room
