/*
 * user_actions.h - the avatar client's actions: one line of a script, or a "/" line at the prompt.
 *
 *   say TEXT | move X Y Z | wait SECONDS | quit
 *   build NAME MODEL X Y Z [DESCRIPTION [ACTION]] | change NAME X Y Z [DESCRIPTION]
 *   delete NAME | click NAME | select NAME
 *   expect console TEXT [SECONDS] | expect terrain X Z HEIGHT [TEXTURE]
 *   expect markers X Z COUNT [visible|hidden]
 *
 * Positions are centimetres, cells are cell numbers. A word may be put in double quotes to hold
 * blanks; ACTION is the rest of the line. Blank lines and lines starting with "#" do nothing.
 * Expectations poll the world server's inspection requests (or the console messages received)
 * until they hold or their time runs out. Uses only the client (user_client.h).
 */
#ifndef WORLDSIM_USER_USER_ACTIONS_H
#define WORLDSIM_USER_USER_ACTIONS_H

#include <string>

#include "worldsim/user/user_client.h"

enum USER_RESULT {
  USER_RESULT_OK = 0,     /* done, or the expectation held */
  USER_RESULT_FAILED = 1, /* printed what failed and what was seen */
  USER_RESULT_QUIT = 2
};

USER_RESULT UserActionRun(USER_CLIENT *client, const std::string &line);

#endif
