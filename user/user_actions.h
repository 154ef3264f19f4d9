/*
 * user_actions.h - the avatar client's actions: one line of a script, or a "/" line at the prompt.
 *
 * The actions and their forms are listed in docs/user-client.md. Each line is one action; blank
 * lines and lines starting with "#" do nothing. Expectations poll the world server's inspection
 * requests (or the console messages received) until they hold or their time runs out. What went
 * wrong is written to standard error under the line's text. Uses only the client (user_client.h).
 */
#ifndef USER_USER_ACTIONS_H
#define USER_USER_ACTIONS_H

#include <string>

#include "user/user_client.h"

enum USER_RESULT {
  USER_RESULT_OK = 0,        /* done, or the expectation held */
  USER_RESULT_FAILED = 1,    /* printed what failed and what was seen */
  USER_RESULT_QUIT = 2,
  USER_RESULT_UNREADABLE = 3 /* an action's own verdict on its line; reported as FAILED */
};

USER_RESULT UserActionRun(USER_CLIENT *client, const std::string &line);

#endif
