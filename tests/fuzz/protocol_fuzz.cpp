// Fuzz target: the world server's line framing and message decoder on hostile bytes. Whatever
// decodes must encode again and decode to the same line (the codec is its own inverse).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/common/sdk_common.h"
#include "worldsim/protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PROTO_LINE_READER reader;
  reader.Limit = 4096;  // small, so over-long lines are reached too
  // Feed in two pieces so that lines split across reads are exercised.
  size_t half = size / 2;
  ProtocolLineReaderFeed(&reader, reinterpret_cast<const char *>(data), half);
  std::string line;
  for (int round = 0; round < 2; round++) {
    PROTO_RC rc;
    while ((rc = ProtocolLineReaderNext(&reader, &line)) != PROTO_NEED_MORE) {
      if (rc != PROTO_OK) continue;
      PROTO_MESSAGE message;
      std::string error;
      if (ProtocolMessageDecode(line, &message, &error) != PROTO_OK) continue;
      std::string encoded = ProtocolMessageEncode(message);
      PROTO_MESSAGE again;
      if (ProtocolMessageDecode(encoded, &again, &error) != PROTO_OK) std::abort();
      if (ProtocolMessageEncode(again) != encoded) std::abort();
      // As the SDK over TCP takes an event: a world event, its attributes set.
      WORLD_EVENT event;
      if (ProtocolEventToWorld(message, &event)) SdkEventDispatch(event);
    }
    ProtocolLineReaderFeed(&reader, reinterpret_cast<const char *>(data) + half, size - half);
  }
  return 0;
}
