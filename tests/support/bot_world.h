// Test support: the bot's ways into a world on the in-process SDK, for fixtures that have made
// the citizens and the world already (LocalCitizenAdd, LocalWorldAdd, ...).
// StartupWorldEnter goes in as the daemon does at start-up: the login record for citizen 100
// with password "secret", the history opened, then MainWorldEnter; the first event has not
// arrived yet.
// LocalBotEnter goes in through the SDK calls alone and returns the first failing call's code.
// FreshWorldWithActionLog empties the in-process world before a fixture fills it; DemoWorldMake
// fills it the way most fixtures want, and DemoBotEnter brings the bot into that world.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "config/settings.h"
#include "history/store.h"
#include "main/main_loop.h"
#include "main/startup.h"
#include "sdk/local/local_world.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace tolvane_test {

// An empty in-process world on its virtual clock, with the action log on in FOLDER/log.txt and
// every debug category off; returns the log's path.
inline std::string FreshWorldWithActionLog(const std::string &folder) {
  LocalWorldReset();
  ClockSetSource(LocalClockNow);
  const std::string log = folder + "/log.txt";
  mSettings.LoggingEnabled = true;
  StrCopy(mSettings.LoggingFile, log.c_str(), sizeof mSettings.LoggingFile);
  mSettings.DebugMask = 0;
  return log;
}

inline void StartupWorldEnter(const char *world) {
  ASSERT_EQ(vw_init(VW_BUILD), 0);
  StrCopy(mLoginSettings.World, world, sizeof mLoginSettings.World);
  StrCopy(mLoginSettings.UniHost, "127.0.0.1", sizeof mLoginSettings.UniHost);
  StrCopy(mLoginSettings.PrivilegePassword, "secret", sizeof mLoginSettings.PrivilegePassword);
  mLoginSettings.CitizenNumber = 100;
  // As the daemon's start opens it (after its fork), before the first event.
  HistoryStoreOpen();
  MainWorldEnter();
}

// On an instance vw_init has started: creates it, logs in as CITIZEN (under NAME unless null)
// and enters WORLD as a global bot.
inline int LocalBotEnter(int citizen, const char *password, const char *name, const char *world) {
  int rc = vw_create("127.0.0.1", 5670, nullptr);
  if (rc != 0) return rc;
  vw_int_set(VW_LOGIN_OWNER, citizen);
  vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, password);
  if (name != nullptr) vw_string_set(VW_LOGIN_NAME, name);
  rc = vw_login();
  if (rc != 0) return rc;
  vw_bool_set(VW_ENTER_GLOBAL, 1);
  return vw_enter(world);
}

// World "demo" of SIZE cells whose caretaker is the bot's citizen 100 "Tolvane" (password
// "secret"), and the USERS' citizens {number, name}, each with its name in lower case as password.
inline void DemoWorldMake(std::initializer_list<std::pair<int, const char *>> users, int size = 10) {
  ASSERT_EQ(LocalCitizenAdd(100, "Tolvane", "secret"), 0);
  for (const auto &user : users) {
    std::string password = user.second;
    StrLower(password.data());
    ASSERT_EQ(LocalCitizenAdd(user.first, user.second, password), 0);
  }
  ASSERT_EQ(LocalWorldAdd("demo", size), 0);
  ASSERT_EQ(LocalCaretakerAdd("demo", 100), 0);
}

// The bot into DemoWorldMake's world through the SDK calls alone, as a global bot.
inline void DemoBotEnter() {
  ASSERT_EQ(vw_init(VW_BUILD), 0);
  ASSERT_EQ(LocalBotEnter(100, "secret", nullptr, "demo"), 0);
}

}  // namespace tolvane_test
