// The outgoing queue: how console messages are formatted and queued, and how they reach an avatar
// of the in-process world, 100 a call, in order, with handlers queueing more while it sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "log/message_queue.h"
#include "sdk/local/local_world.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/temp_folder.h"
#include "vw_sdk.h"

namespace fs = std::filesystem;

namespace {

// These nine characters count towards the length limit of a console message.
const std::string kPrefix = "Tolvane:\t";
const std::string kMissing =
    "A statement in this sentence is missing from the language file, or the language filename is "
    "invalid.";

// The bot and one listener, user_, share the world "demo". Tests queue messages, call
// MessageQueueProcess and read what user_ received; the ones that address session 7 only inspect
// the queue or the trace and send nothing.
class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is entered first because debug.log is looked up in the working directory, and a
    // leftover from elsewhere would upset the trace test.
    ASSERT_TRUE(folder_.Enter());
    tolvane_test::BotStateReset();
    LocalCitizenAdd(100, "Tolvane", "pw");
    LocalCitizenAdd(101, "Builder", "pw1");
    LocalWorldAdd("demo", 32);
    LocalCaretakerAdd("demo", 100);
    ASSERT_EQ(vw_init(VW_BUILD), 0);
    ASSERT_EQ(tolvane_test::LocalBotEnter(100, "pw", "Tolvane", "demo"), 0);
    user_ = LocalAvatarEnter(101);
    ASSERT_GT(user_, 0);
    vw_wait(0);
  }
  void TearDown() override {
    // The handler is removed so that ReplyToChat cannot answer chat in a later test.
    vw_event_set(VW_EVENT_CHAT, nullptr);
    tolvane_test::BotStateReset();
  }

  std::vector<std::string> Received() { return LocalAvatarConsoleTexts(user_); }

  tolvane_test::TempFolder folder_{"queue"};
  int user_ = 0;
};

// An SDK handler takes no arguments, so the session to answer is passed through this variable. A
// test sets it before it registers the handler.
int mChatSpeaker = 0;

// A chat handler that answers while the queue is being sent.
void ReplyToChat() {
  TerrainCacheConsoleMessage(mChatSpeaker, "reply to %s", vw_string(VW_CHAT_MESSAGE));
}

TEST_F(MessageQueueTest, ConsoleMessageIsPrefixedAndCut) {
  TerrainCacheConsoleMessage(7, "%s", "hello");
  TerrainCacheConsoleMessage(7, "%s", "|");           // a whole missing entry is explained
  TerrainCacheConsoleMessage(7, "%d %s", 3, "|");     // inside a longer text it stays
  TerrainCacheConsoleMessage(7, "%s", "||");
  // The prefix takes 9 characters and 245 of the 300 remain, so the queued text is cut at 254 in
  // all.
  TerrainCacheConsoleMessage(7, "%s", std::string(300, 'x').c_str());
  TerrainCacheConsoleMessage(7, "%s", "100%");        // a text is never a format
  const std::vector<std::string> expected = {
      kPrefix + "hello", kPrefix + kMissing, kPrefix + "3 |",
      kPrefix + "||",    kPrefix + std::string(245, 'x'), kPrefix + "100%"};
  std::vector<std::string> queued;
  for (const MessageInfo *entry = mMessageQueue.Head; entry; entry = entry->next) {
    queued.push_back(entry->Text);
    EXPECT_EQ(entry->Session, 7);
    EXPECT_EQ(entry->Type, static_cast<uint32_t>(MESSAGE_CONSOLE));
    EXPECT_EQ(entry->Color, 255u);
  }
  EXPECT_EQ(queued, expected);
}

// The first message leaves no file because its category is off. Bit 2 turns it on, and the line
// then shows the session and the text with the prefix already added.
TEST_F(MessageQueueTest, ConsoleMessageIsTracedInTheCacheCategory) {
  TerrainCacheConsoleMessage(7, "%s", "quiet");
  EXPECT_FALSE(fs::exists("debug.log"));
  mSettings.DebugMask = 1u << 2;
  TerrainCacheConsoleMessage(7, "%s", "traced");
  EXPECT_EQ(tolvane_test::FileText("debug.log"), "TerrainCacheConsoleMessage 7 \"Tolvane:\ttraced\"\n");
}

// The return value is the number still waiting: 150 queued, 100 sent, 50 left. The second call
// sends those, and a third on the empty queue returns 0 and sends nothing.
TEST_F(MessageQueueTest, SendsAHundredACallOldestFirst) {
  for (int i = 0; i < 150; ++i) TerrainCacheConsoleMessage(user_, "message %d", i);
  EXPECT_EQ(MessageQueueProcess(), 50);
  std::vector<std::string> got = Received();
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front(), kPrefix + "message 0");
  EXPECT_EQ(got.back(), kPrefix + "message 99");

  EXPECT_EQ(MessageQueueProcess(), 0);
  EXPECT_EQ(MessageQueueProcess(), 0);
  got = Received();
  ASSERT_EQ(got.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(got[i], kPrefix + "message " + std::to_string(i));

  // The bot's colour: only blue, no bold, no italics.
  const std::vector<WORLD_EVENT> console = LocalAvatarReceived(user_, WORLD_EVENT_CONSOLE);
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console[0].Message.Red, 0);
  EXPECT_EQ(console[0].Message.Green, 0);
  EXPECT_EQ(console[0].Message.Blue, 255);
  EXPECT_FALSE(console[0].Message.Bold);
  EXPECT_FALSE(console[0].Message.Italics);
}

// The entry of type 5 uses up one of the hundred places in the call: of 101 entries 100 are taken,
// 99 arrive and 1 is left for the next call.
TEST_F(MessageQueueTest, UnknownTypeIsDroppedButCounted) {
  mMessageQueue.AddTail(new MessageInfo(user_, 5, 255, "never sent"));
  for (int i = 0; i < 100; ++i) TerrainCacheConsoleMessage(user_, "message %d", i);
  EXPECT_EQ(MessageQueueProcess(), 1);
  EXPECT_EQ(Received().size(), 99u);
  EXPECT_EQ(MessageQueueProcess(), 0);
  const std::vector<WORLD_EVENT> all = LocalAvatarReceived(user_);
  EXPECT_EQ(all.size(), 100u);
  for (const WORLD_EVENT &event : all) EXPECT_NE(event.Message.Text, "never sent");
}

// The colour is packed with red in the highest of its three bytes, so 0x123456 arrives as 0x12,
// 0x34 and 0x56. The say entry names session 0 and still reaches the listener.
TEST_F(MessageQueueTest, WhisperSayAndConsoleColour) {
  mMessageQueue.AddTail(new MessageInfo(user_, MESSAGE_WHISPER, 0, "psst"));
  mMessageQueue.AddTail(new MessageInfo(0, MESSAGE_SAY, 0, "hello all"));
  mMessageQueue.AddTail(new MessageInfo(user_, MESSAGE_CONSOLE, 0x123456, "coloured"));
  EXPECT_EQ(MessageQueueProcess(), 0);
  const std::vector<WORLD_EVENT> whispers = LocalAvatarReceived(user_, WORLD_EVENT_WHISPER);
  ASSERT_EQ(whispers.size(), 1u);
  EXPECT_EQ(whispers[0].Message.Text, "psst");
  const std::vector<WORLD_EVENT> chat = LocalAvatarReceived(user_, WORLD_EVENT_CHAT);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].Message.Text, "hello all");
  const std::vector<WORLD_EVENT> console = LocalAvatarReceived(user_, WORLD_EVENT_CONSOLE);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].Message.Text, "coloured");
  EXPECT_EQ(console[0].Message.Red, 0x12);
  EXPECT_EQ(console[0].Message.Green, 0x34);
  EXPECT_EQ(console[0].Message.Blue, 0x56);
}

// The reply is queued while "one" is being sent, but it joins the tail behind "two" and "three".
// The same call goes on to send it, as four messages are well within the limit, and returns 0.
TEST_F(MessageQueueTest, MessagesQueuedWhileSendingGoBehind) {
  mChatSpeaker = user_;
  vw_event_set(VW_EVENT_CHAT, ReplyToChat);
  for (const char *text : {"one", "two", "three"}) TerrainCacheConsoleMessage(user_, "%s", text);
  LocalAvatarSay(user_, "hello"); // heard by the bot in the wait after the first send
  EXPECT_EQ(MessageQueueProcess(), 0);
  EXPECT_EQ(Received(), (std::vector<std::string>{kPrefix + "one", kPrefix + "two",
                                                  kPrefix + "three", kPrefix + "reply to hello"}));
}

// The reply becomes entry 101 during the call. The limit of 100 still holds, so it stays behind,
// and the result of 1 shows that the rest is counted after sending and not from the length at the
// start.
TEST_F(MessageQueueTest, MessagesQueuedWhileSendingCountTowardsTheRest) {
  mChatSpeaker = user_;
  vw_event_set(VW_EVENT_CHAT, ReplyToChat);
  for (int i = 0; i < 100; ++i) TerrainCacheConsoleMessage(user_, "message %d", i);
  LocalAvatarSay(user_, "hello");
  EXPECT_EQ(MessageQueueProcess(), 1);
  EXPECT_EQ(Received().back(), kPrefix + "message 99");
  EXPECT_EQ(MessageQueueProcess(), 0);
  EXPECT_EQ(Received().back(), kPrefix + "reply to hello");
}

}  // namespace
