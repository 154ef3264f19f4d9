// The SDK's reason codes in words.

#include "reason/sdk_reason.h"

#include "vw_sdk.h"

// Turns a reason code into a fixed phrase by using the code itself as the table index; the strings
// are static, so callers never free them.
const char *SdkReasonText(int rc) {
  static const char *const kTexts[] = {
      "success",
      "the SDK is not initialized",
      "no SDK instance",
      "the universe or world server cannot be reached",
      "not connected",
      "the server did not answer in time",
      "not logged in",
      "not in a world",
      "no such citizen",
      "the privilege password is wrong",
      "no world of that name",
      "no such object",
      "not allowed",
      "an argument is out of range or missing",
      "the server refused the request",
      "barred from the world for now",
      "an SDK build the library does not serve",
      "no such session",
  };
  // Codes run from 0 to 17, so 18 texts; this checks their number, not their order.
  static_assert(sizeof kTexts / sizeof kTexts[0] == VW_RC_NO_SUCH_SESSION + 1,
                "a text for every reason code");
  // Keeps the index inside the table: -1 and 18 both end here.
  if (rc < 0 || rc > VW_RC_NO_SUCH_SESSION) return "an unknown reason";
  return kTexts[rc];
}
