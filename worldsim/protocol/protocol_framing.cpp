// protocol_framing.cpp - line framing of a byte stream, and the base64 and hex payload codings.
#include "worldsim/protocol/protocol.h"

// Splits an incoming byte stream into newline-ended lines and converts raw bytes to and from
// base64 and hex text. Feed only appends to the reader's buffer; Next is then called again and
// again, taking one line per call, until it returns PROTO_NEED_MORE. Start marks the first byte
// not yet handed out and Scanned the place where the newline search resumes, so bytes are not
// searched twice. The decoders clear their output first and can leave part of a result in it when
// they return false.
void ProtocolLineReaderFeed(PROTO_LINE_READER *reader, const char *data, size_t length) {
  reader->Buffer.append(data, length);
}

PROTO_RC ProtocolLineReaderNext(PROTO_LINE_READER *reader, std::string *line) {
  std::string &buffer = reader->Buffer;
  for (;;) {
    size_t newline = buffer.find('\n', reader->Scanned);
    if (newline == std::string::npos) {
      reader->Scanned = buffer.size();
      if (buffer.size() - reader->Start > reader->Limit) {
        // Too long already: forget it now rather than hold it until its newline comes.
        bool report = !reader->Discarding;
        reader->Discarding = true;
        buffer.clear();
        reader->Start = reader->Scanned = 0;
        if (report) return PROTO_ERR_LINE_TOO_LONG;
        return PROTO_NEED_MORE;
      }
      // Handed-out lines are erased only once no complete line remains, so one erase serves a
      // whole batch. Scanned moves back by the same amount to stay on the same byte.
      if (reader->Start > 0) {
        buffer.erase(0, reader->Start);
        reader->Scanned -= reader->Start;
        reader->Start = 0;
      }
      return PROTO_NEED_MORE;
    }
    size_t start = reader->Start;
    size_t length = newline - start;
    reader->Start = reader->Scanned = newline + 1;
    if (reader->Discarding) {  // the end of a line already reported as too long
      reader->Discarding = false;
      continue;
    }
    // A '\r' still counts here, so Limit bytes followed by "\r\n" are too long. Start is already
    // past the line, so the next call goes on with the following one.
    if (length > reader->Limit) return PROTO_ERR_LINE_TOO_LONG;
    if (length > 0 && buffer[newline - 1] == '\r') length--;
    line->assign(buffer, start, length);
    return PROTO_OK;
  }
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ProtocolBase64Encode(const std::string &bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Three bytes become four digits of 6 bits: "Man" makes n = 0x4D616E, digits 19, 22, 5 and 46,
  // so "TWFu". One byte left over ends in "==", two in "=".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    size_t left = bytes.size() - i;
    if (left > 1) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += left > 1 ? kBase64[(n >> 6) & 63] : '=';
    out += left > 2 ? kBase64[n & 63] : '=';
  }
  return out;
}

bool ProtocolBase64Decode(const std::string &text, std::string *bytes) {
  bytes->clear();
  if (text.size() % 4 != 0) return false;
  bytes->reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; k++) {
      char c = text[i + k];
      int v = Base64Value(c);
      // Padding is accepted only in the last two places of the last group, and a digit after '='
      // fails on pad > 0. "TQ==" ends with pad 2 and yields one byte.
      if (c == '=' && last && k >= 2) {
        pad++;
        v = 0;
      } else if (v < 0 || pad > 0) {
        return false;
      }
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    bytes->push_back(static_cast<char>((n >> 16) & 255));
    if (pad < 2) bytes->push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) bytes->push_back(static_cast<char>(n & 255));
  }
  return true;
}

std::string ProtocolHexEncode(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool ProtocolHexDecode(const std::string &text, std::string *bytes) {
  bytes->clear();
  if (text.size() % 2 != 0) return false;
  bytes->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]);
    int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}
