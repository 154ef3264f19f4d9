/*
 * events.h - connects the bot to the world: installs (and removes) the result callbacks and the
 * handlers of every world event the bot reacts to, the chat's among them, apart from the avatar
 * events, which terrain/avatars.h installs before the instance exists. Owns no state.
 */
#ifndef TOLVANE_MAIN_EVENTS_H
#define TOLVANE_MAIN_EVENTS_H

// Installs the object, cell-query and terrain result callbacks and the world event handlers.
// Once, after login. Installing a result callback makes its requests asynchronous; the world's
// events confirm what went through, and the object and terrain results only tell the bot which
// of its own requests the world refused.
void MainEventSet(void);

// Removes every callback and handler MainEventSet installs (both walk one table).
void MainEventClear(void);

#endif
