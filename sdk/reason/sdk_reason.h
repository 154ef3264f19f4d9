/*
 * sdk_reason.h - the SDK's reason codes in words, for every program on the SDK.
 *
 * One table, shared by the bot (its start-up errors) and tolvane-user (a refused request). It
 * lives beside the SDK's header, in a library of its own that needs only vw_sdk.h, so that the
 * bot reaches it without reaching into an implementation of the SDK or the world server's
 * protocol, and any implementation of the SDK serves it unchanged. Owns no state.
 */
#ifndef TOLVANE_SDK_REASON_H
#define TOLVANE_SDK_REASON_H

// A few words saying what the reason code means ("the privilege password is wrong"); "an
// unknown reason" for a code outside the SDK's.
const char *SdkReasonText(int rc);

#endif
