// A segment put into a JPEG stream as it is written, whatever pieces the encoder hands over.

#include "engine/output/segment_splicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quarlin::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes bytes = {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The stream fed to a splicer `piece` bytes at a time.
Bytes Spliced(const Bytes& stream, std::size_t piece, const Bytes& payload, bool& inserted) {
  SegmentSplicer splicer(0xED, payload);
  Bytes out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    splicer.Feed(stream.data() + at, std::min(piece, stream.size() - at), out);
  }
  splicer.Finish(out);
  inserted = splicer.Inserted();
  return out;
}

TEST(SegmentSplicerTest, PutsTheSegmentAfterTheLeadingSegmentsInAnyPieces) {
  const Bytes start = {0xFF, 0xD8};
  const Bytes jfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0});
  const Bytes comment = Segment(0xFE, {'h', 'i'});
  // A payload that holds what looks like markers must be passed over by its length.
  const Bytes exif = Segment(0xE1, Bytes(300, 0xFF));
  const Bytes tables = Joined({Segment(0xDB, Bytes(65, 3)),
                               Segment(0xC0, Bytes(15, 4)),
                               Segment(0xDA, Bytes(10, 5)),
                               {1, 2, 3, 0xFF, 0xD9}});
  const Bytes payload = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p'};
  const Bytes ours = Segment(0xED, payload);
  struct Case {
    const char* name;
    Bytes stream, expected;
  };
  const Case cases[] = {
      {"after its segments", Joined({start, jfif, comment, exif, tables}),
       Joined({start, jfif, comment, exif, ours, tables})},
      {"none to pass", Joined({start, tables}), Joined({start, ours, tables})},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      bool inserted = false;
      EXPECT_EQ(Spliced(c.stream, piece, payload, inserted), c.expected)
          << c.name << ", pieces of " << piece;
      EXPECT_TRUE(inserted) << c.name;
    }
  }
}

TEST(SegmentSplicerTest, LeavesAStreamThatIsNoJpegAsItIs) {
  const Bytes cases[] = {
      {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xDB},
      {0xFF, 0xD8, 0x00, 0x01, 0x02},  // no marker after the start
      {0xFF, 0xD8, 0xFF},              // ends inside a marker
  };
  for (const Bytes& stream : cases) {
    bool inserted = true;
    EXPECT_EQ(Spliced(stream, 2, {1, 2, 3}, inserted), stream);
    EXPECT_FALSE(inserted);
  }
}

}  // namespace
}  // namespace quarlin::engine
