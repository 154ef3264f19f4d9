// Fault injection: specs parse or are refused with a reason, draws depend only on the seed and
// the calls, fail-next counts down, refusals touch only the tracked requests, and planned
// disconnections follow the clock they are given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vw_sdk.h"
#include "worldsim/server/server_fault.h"

namespace {

// The fault functions are called directly, without a server or sockets. A text spec is parsed into
// a SERVER_FAULT_SPEC, ServerFaultSpecSet installs it in a SERVER_FAULTS together with the current
// time in milliseconds, and later calls ask that state what to do. For an event the answer is the
// number of copies to send, for a request a return code with 0 meaning go ahead, and for the clock
// whether a disconnection is due. The state carries the random sequence and the countdowns, so the
// order of calls is part of the result.
TEST(WorldsimServerFaultTest, SpecsParse) {
  SERVER_FAULT_SPEC spec;
  std::string error;
  ASSERT_TRUE(ServerFaultParse(
      "drop-events=0.05,refuse=0.02,disconnect-every=30,duplicate-events=1,delay-events=250",
      &spec, &error))
      << error;
  EXPECT_DOUBLE_EQ(0.05, spec.DropEvents);
  EXPECT_DOUBLE_EQ(0.02, spec.Refuse);
  EXPECT_EQ(30, spec.DisconnectEverySeconds);
  EXPECT_DOUBLE_EQ(1.0, spec.DuplicateEvents);
  EXPECT_EQ(250, spec.DelayEventsMs);

  // The same spec is reused on purpose: an empty text is valid and must put the earlier 250 and
  // 0.05 back to 0.
  ASSERT_TRUE(ServerFaultParse("", &spec, &error));
  EXPECT_EQ(0, spec.DelayEventsMs);
  EXPECT_DOUBLE_EQ(0, spec.DropEvents);
}

TEST(WorldsimServerFaultTest, BadSpecsAreRefusedWithTheItemNamed) {
  // A value must be a number from its first character to its last, so leading blanks and a
  // trailing x are refused, as is nan.
  struct CASE {
    const char *Spec;
    const char *Error;
  } cases[] = {
      {"drop=0.1", "unknown fault \"drop\""},
      {"drop-events", "\"drop-events\": expected key=value"},
      {"drop-events=1.5", "\"1.5\" is not a probability"},
      {"drop-events=-0.1", "is not a probability"},
      {"drop-events=nan", "is not a probability"},
      {"refuse=0.1x", "is not a probability"},
      {"refuse=", "is not a probability"},
      {"refuse=\n0.5", "is not a probability"},
      {"refuse= 0.5", "is not a probability"},
      {"delay-events=-5", "is not milliseconds"},
      {"delay-events=1.5", "is not milliseconds"},
      {"disconnect-every=99999999999", "is not seconds"},
  };
  for (const CASE &c : cases) {
    SERVER_FAULT_SPEC spec;
    // 7 differs from the default of 0, so either a reset or a partial write would show.
    spec.DelayEventsMs = 7;
    std::string error;
    EXPECT_FALSE(ServerFaultParse(c.Spec, &spec, &error)) << c.Spec;
    EXPECT_NE(std::string::npos, error.find(c.Error)) << c.Spec << ": " << error;
    EXPECT_EQ(7, spec.DelayEventsMs) << "a refused spec changes nothing";
  }
}

// What a run of the event and request faults decides, for one seed.
std::vector<int> Decisions(uint64_t seed) {
  SERVER_FAULTS faults;
  ServerFaultSeed(&faults, seed);
  SERVER_FAULT_SPEC spec;
  std::string error;
  EXPECT_TRUE(ServerFaultParse("drop-events=0.2,duplicate-events=0.2,refuse=0.3", &spec, &error));
  ServerFaultSpecSet(&faults, spec, 0);
  std::vector<int> out;
  // Event and request answers alternate: even entries hold copy counts, odd entries return codes.
  // The tally in the next test relies on this layout.
  for (int i = 0; i < 200; i++) {
    out.push_back(ServerFaultEventCopies(&faults, PROTO_EV_OBJECT_ADD));
    out.push_back(ServerFaultRequestRc(&faults, PROTO_OP_OBJECT_LOAD));
  }
  return out;
}

TEST(WorldsimServerFaultTest, TheSameSeedGivesTheSameFaults) {
  EXPECT_EQ(Decisions(42), Decisions(42));
  EXPECT_NE(Decisions(42), Decisions(43));
  std::vector<int> d = Decisions(42);
  // Over 200 pairs, about 0.2 * 200 = 40 events should be dropped and 0.3 * 200 = 60 requests
  // refused; the bounds are wide around these.
  int dropped = 0, doubled = 0, refused = 0;
  for (size_t i = 0; i < d.size(); i += 2) {
    dropped += d[i] == 0;
    doubled += d[i] == 2;
    refused += d[i + 1] == VW_RC_REFUSED;
  }
  // Each fault happens, and none always: the probabilities are used, not ignored.
  EXPECT_GT(dropped, 10);
  EXPECT_LT(dropped, 80);
  EXPECT_GT(doubled, 10);
  EXPECT_LT(doubled, 80);
  EXPECT_GT(refused, 20);
  EXPECT_LT(refused, 100);
}

TEST(WorldsimServerFaultTest, DrawsAreUniformInTheUnitInterval) {
  SERVER_FAULTS faults;
  ServerFaultSeed(&faults, 1);
  int below[4] = {};
  for (int i = 0; i < 40000; i++) {
    double v = ServerFaultDraw(&faults);
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    // Truncation picks the quarter, so 0.74 * 4 = 2.96 counts in below[2]. The assertion above
    // keeps 1.0 out, which would index past the end.
    below[static_cast<int>(v * 4)]++;
  }
  for (int quarter : below) {
    // 40000 draws put about 10000 in each quarter, with a standard deviation near 87, so a margin
    // of 500 is generous.
    EXPECT_GT(quarter, 9500);
    EXPECT_LT(quarter, 10500);
  }
}

TEST(WorldsimServerFaultTest, RefusalDropAndFailNextHitOnlyWhatTheyName) {
  SERVER_FAULTS faults;
  ServerFaultSeed(&faults, 5);
  SERVER_FAULT_SPEC spec;
  // At probability 1 chance plays no part: whatever still gets through does so because of its
  // kind.
  spec.Refuse = 1.0;
  spec.DropEvents = 1.0;
  ServerFaultSpecSet(&faults, spec, 0);
  EXPECT_EQ(0, ServerFaultEventCopies(&faults, PROTO_EV_OBJECT_ADD));
  EXPECT_EQ(0, ServerFaultEventCopies(&faults, PROTO_EV_CELL_END));
  // The answer to entering always arrives.
  EXPECT_EQ(1, ServerFaultEventCopies(&faults, PROTO_EV_WORLD_ATTRIBUTES));
  for (PROTO_OP op : {PROTO_OP_OBJECT_LOAD, PROTO_OP_OBJECT_CHANGE, PROTO_OP_OBJECT_DELETE,
                      PROTO_OP_CELL_NEXT, PROTO_OP_TERRAIN_SET}) {
    EXPECT_EQ(VW_RC_REFUSED, ServerFaultRequestRc(&faults, op)) << ProtocolOpName(op);
  }
  for (PROTO_OP op : {PROTO_OP_LOGIN, PROTO_OP_ENTER, PROTO_OP_SAY, PROTO_OP_INSPECT_TERRAIN}) {
    EXPECT_EQ(0, ServerFaultRequestRc(&faults, op)) << ProtocolOpName(op);
  }

  // The empty spec ends the refusals, so the failures below can come only from FailNext.
  ServerFaultSpecSet(&faults, SERVER_FAULT_SPEC(), 0);
  // Two failures are planned for entering. The login in between neither fails nor uses one up, and
  // the entry is gone once both are spent.
  faults.FailNext[PROTO_OP_ENTER] = {2, VW_RC_NO_SUCH_WORLD};
  EXPECT_EQ(0, ServerFaultRequestRc(&faults, PROTO_OP_LOGIN));
  EXPECT_EQ(VW_RC_NO_SUCH_WORLD, ServerFaultRequestRc(&faults, PROTO_OP_ENTER));
  EXPECT_EQ(VW_RC_NO_SUCH_WORLD, ServerFaultRequestRc(&faults, PROTO_OP_ENTER));
  EXPECT_EQ(0, ServerFaultRequestRc(&faults, PROTO_OP_ENTER));
  EXPECT_TRUE(faults.FailNext.empty());
}

TEST(WorldsimServerFaultTest, DisconnectionsFollowTheGivenClock) {
  SERVER_FAULTS faults;
  SERVER_FAULT_SPEC spec;
  spec.DisconnectEverySeconds = 30;
  // The period counts from the time given here: 1000 + 30 * 1000 = 31000 is the first due moment.
  ServerFaultSpecSet(&faults, spec, 1000);
  EXPECT_FALSE(ServerFaultDisconnectDue(&faults, 30999));
  EXPECT_TRUE(ServerFaultDisconnectDue(&faults, 31000));
  EXPECT_FALSE(ServerFaultDisconnectDue(&faults, 31001));
  // A late turn catches up with one disconnection, not one per missed period.
  EXPECT_TRUE(ServerFaultDisconnectDue(&faults, 150000));
  // The missed moments 61000, 91000 and 121000 were spent together, and the next stays on the same
  // grid at 151000 rather than 30 seconds after the late call.
  EXPECT_FALSE(ServerFaultDisconnectDue(&faults, 150500));
  EXPECT_TRUE(ServerFaultDisconnectDue(&faults, 151000));

  ServerFaultSpecSet(&faults, SERVER_FAULT_SPEC(), 0);
  // 2^40 ms is about 35 years, so a period of 0 means never, not always due.
  EXPECT_FALSE(ServerFaultDisconnectDue(&faults, 1LL << 40));
}

}  // namespace
