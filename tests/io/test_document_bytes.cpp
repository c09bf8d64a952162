/*
 * Checks that document_bytes gives the same bytes and the same damage message as a plain zlib loop
 * over the same gzip file. Each test file is written to a temporary folder, then decoded twice:
 * from memory by zlib_inflated and from disk by read_through. Both return an Inflated, so the zlib
 * loop serves as the reference and few expected results are spelled out. Inputs come from two
 * sources: gzip() output that is cut, joined or has bits flipped, and streams put together bit by
 * bit with the bits class and wrapped by member().
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "io/document_bytes.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::TempDir;

// Bytes decoded so far and the reason decoding stopped. An empty damage means the document ended
// soundly; bytes read ahead of some damage are kept beside the message, so a comparison covers
// both.
struct Inflated {
    std::string bytes, damage;
    bool operator==(const Inflated&) const = default;
};

// What zlib alone makes of a file: the members one after another, anything
// that does not start like a member ending the document.
Inflated zlib_inflated(const std::string& file) {
    Inflated r;
    z_stream z{};
    // Window bits 15 with 16 added makes zlib expect the gzip header and trailer and check them
    // itself.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
    // The whole file is handed over at once, so running out of input later can only mean that the
    // file has ended.
    z.avail_in = static_cast<uInt>(file.size());
    std::vector<char> out(1 << 16);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        // Appended before the status is looked at, so what a failing call still decoded is counted
        // as read.
        r.bytes.append(out.data(), out.size() - z.avail_out);
        if (status == Z_STREAM_END) {
            // The count is tested first, so next_in[1] is not read with one byte left. A lone 0x1f
            // after a member therefore ends the document without damage, as garbage does.
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) break;
            // The reset leaves next_in and avail_in alone, so decoding goes on at the next
            // member's header. It also forgets the window: a distance in the new member cannot
            // reach back into the previous one.
            inflateReset(&z);
        } else if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_in == 0 && z.avail_out)) {
            // Either zlib could make no progress, or it took the last input byte and still had
            // room for output. Both mean the stream wanted more than the file holds.
            r.damage = "unexpected end of file";
            break;
        } else if (status != Z_OK) {
            r.damage = z.msg;
            break;
        }
    }
    inflateEnd(&z);
    // The prefix is added here once for both kinds of damage, and a sound file keeps its empty
    // string.
    if (!r.damage.empty()) r.damage = "cannot read the compressed data: " + r.damage;
    return r;
}

// What the reader of documents gives, read a piece at a time as the parser
// reads.
Inflated read_through(const std::string& path) {
    Inflated r;
    document_bytes d;
    EXPECT_TRUE(d.open(path));
    std::vector<char> piece(document_bytes::piece);
    for (;;) {
        const size_t n = d.read(piece.data(), piece.size());
        r.bytes.append(piece.data(), n);
        // A short count marks the end. A document that is an exact multiple of the piece size ends
        // with one more read that returns nothing.
        if (n < piece.size()) break;
    }
    // Asked for after the last read, since damage may show up as late as the trailer.
    r.damage = d.damage();
    return r;
}

// Compresses text into a single gzip member in one call, at the given zlib level.
std::string gzip(const std::string& text, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is an upper limit for this stream's settings, so one deflate call with Z_FINISH
    // has to reach Z_STREAM_END. The spare room is cut off afterwards.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A document of a few hundred kilobytes: several pieces, several blocks.
std::string sample_document() {
    std::string doc = "<r>\n";
    // The multipliers scatter names and sizes: i = 1 gives file7919 with size 31, i = 2 gives
    // file5831 with size 62. The largest product, 11999 * 7919, still fits an int.
    for (int i = 0; i < 12000; ++i)
        doc += "<f name=\"file" + std::to_string(i * 7919 % 10007) + ".txt\" size=\"" +
               std::to_string(i * 31 % 977) + "\"/>\n";
    return doc + "</r>\n";
}

// Raw deflate bits, written as a compressor writes them.
class bits {
  public:
    // `count` bits of `value`, lowest first (header fields, extra bits).
    bits& put(unsigned value, int count) {
        for (int i = 0; i < count; ++i) push(value >> i & 1);
        return *this;
    }
    // A Huffman code of `length` bits, highest first.
    bits& code(unsigned value, int length) {
        for (int i = length - 1; i >= 0; --i) push(value >> i & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code.
    bits& fixed(unsigned symbol) {
        // The four ranges of the fixed code: 'a' (97) becomes 0x91 in eight bits, 256 (end of
        // block) seven zero bits, 257 becomes 0000001, and 286 becomes 0xc6 in eight bits although
        // it stands for no length.
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xc0 + symbol - 280, 8);
    }
    // A dynamic block header giving the 257 literal/length symbols the
    // lengths in `lengths` (1 or 2; others 0) and one distance code of one
    // bit. The code length code: 0, 1, 2 and 18 (zero runs) in two bits each.
    bits& dynamic_header(const std::map<unsigned, unsigned>& lengths) {
        // The counts are stored less their minimum: 0 for 257 literal/length symbols, 0 for one
        // distance code, 14 for 18 code length entries.
        put(0, 5).put(0, 5).put(18 - 4, 4);
        // The format lists these entries in its own order, starting 16, 17, 18, 0, so the twos
        // belong to 18, 0, 2 and 1. Four codes of two bits are a complete set, given out by
        // symbol: 0 is 00, 1 is 01, 2 is 10 and 18 is 11.
        const int order_lengths[18] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
        for (int l : order_lengths) put(static_cast<unsigned>(l), 3);
        unsigned zeros = 0;
        auto flush_zeros = [&] {
            while (zeros > 0) {
                // A run symbol covers 11 to 138 zeros, so a shorter rest is written as single zero
                // lengths.
                if (zeros < 11) {
                    for (; zeros > 0; --zeros) code(0, 2);
                    break;
                }
                // For 'a' and 256, the 97 zeros before 'a' go out as one run with extra bits 86;
                // the 158 between them as a run of 138 (extra bits 127) and one of 20 (extra bits
                // 9).
                const unsigned run = std::min(zeros, 138u);
                code(3, 2).put(run - 11, 7);
                zeros -= run;
            }
        };
        for (unsigned s = 0; s < 257; ++s) {
            auto it = lengths.find(s);
            if (it == lengths.end()) {
                ++zeros;
                continue;
            }
            flush_zeros();
            // Lengths 1 and 2 have codes equal to themselves, which is why the length can be
            // passed as the code.
            code(it->second, 2);
        }
        flush_zeros();
        return code(1, 2);  // the distance code's length: 1
    }
    std::string bytes() const { return out_; }

  private:
    void push(unsigned bit) {
        if (used_ == 0) out_ += '\0';
        // Bytes fill from the lowest bit up. Bits left over in the last byte stay zero, so bytes()
        // is padded to a whole byte.
        out_.back() = static_cast<char>(out_.back() | bit << used_);
        used_ = (used_ + 1) % 8;
    }
    std::string out_;
    // Bits taken in the last byte of out_; 0 means the next bit opens a new byte.
    int used_ = 0;
};

// A gzip member around raw deflate data, its trailer stating `text`.
std::string member(const std::string& deflated, const std::string& text, unsigned flags = 0) {
    std::string m = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\x03'};
    // The flag announces a two-byte header check; these bytes are fixed, not computed from the
    // header.
    if (flags & 0x02) m += "\x12\x34";
    m += deflated;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size());
    // Check sum first, then length, lowest byte first: a length of 1 becomes 01 00 00 00.
    for (uLong v : {crc, static_cast<uLong>(text.size())})
        for (int i = 0; i < 4; ++i) m += static_cast<char>(v >> (8 * i) & 0xff);
    return m;
}

// Every file is read as zlib alone reads it, bytes and damage: sound,
// joined, cut, damaged anywhere, or breaking one rule of the format.
TEST(DocumentBytes, CompressedFilesReadAsZlibReadsThem) {
    TempDir d;
    const std::string doc = sample_document(), packed = gzip(doc), other = gzip("<more/>\n", 1);
    ASSERT_GT(doc.size(), 4 * document_bytes::piece);
    // Takes the file by value, so packed and other stay intact for the later cases.
    auto flipped = [](std::string b, size_t at, unsigned mask) {
        b[at] = static_cast<char>(b[at] ^ mask);
        return b;
    };
    struct Case {
        std::string name, file;
    };
    // A member ends in four bytes of check sum and four of length, so a flip at size - 6 hits the
    // first and one at size - 2 the second. Bytes 2 and 3 of the header are the method and the
    // flags.
    std::vector<Case> cases = {
        {"sound", packed},
        {"two members", packed + other},
        {"member then garbage", packed + "garbage after"},
        {"member then one magic byte", packed + "\x1f"},
        {"member then a damaged member", packed + other.substr(0, 3) + "\x7f" + other.substr(4)},
        {"member then a cut member", packed + other.substr(0, other.size() / 2)},
        {"empty member", gzip("")},
        {"magic alone", "\x1f\x8b"},
        {"header cut", packed.substr(0, 7)},
        {"trailer cut", packed.substr(0, packed.size() - 3)},
        {"cut midway", packed.substr(0, packed.size() / 2)},
        {"check sum", flipped(packed, packed.size() - 6, 0x10)},
        {"length", flipped(packed, packed.size() - 2, 0x01)},
        {"second member's length", packed + flipped(other, other.size() - 4, 0x01)},
        {"unknown method", flipped(packed, 2, 0x01)},
        {"reserved flag", flipped(packed, 3, 0x80)},
    };
    // Offset 10 is the first byte after the header, so these flips fall at the start of the
    // deflate data, with one low bit, one higher bit or the whole byte changed.
    for (size_t at : {10, 11, 12, 13, 15, 20, 30, 47, 64, 100, 250})
        for (unsigned mask : {0x01u, 0x20u, 0xffu})
            cases.push_back({"flip at " + std::to_string(at) + " by " + std::to_string(mask),
                             flipped(packed, at, mask)});
    // 39 single-bit flips spread evenly from one fortieth of the file to the last fortieth.
    for (size_t k = 1; k < 40; ++k) {
        const size_t at = packed.size() * k / 40;
        cases.push_back({"flip at " + std::to_string(at), flipped(packed, at, 0x08)});
    }

    // Streams made by hand: sound ones, so that the writer above is known
    // good, and ones breaking a rule of the format each.
    const std::string fixed_a = bits().put(1, 1).put(1, 2).fixed('a').fixed(256).bytes();
    cases.push_back({"hand-made fixed block", member(fixed_a, "a")});
    cases.push_back({"header check", member(fixed_a, "a", 0x02)});
    // Symbol 257 copies three bytes and distance code 1 means two back, but only one byte has been
    // written.
    cases.push_back(
        {"distance before the start",
         member(bits().put(1, 1).put(1, 2).fixed('a').fixed(257).code(1, 5).fixed(256).bytes(),
                "aaaa")});
    // The copy reaches one byte back with nothing written in its own member. A reader that kept
    // the first member's window would find the 'a' there and accept it.
    cases.push_back(
        {"distance before the second member's start",
         member(fixed_a, "a") +
             member(bits().put(1, 1).put(1, 2).fixed(257).code(0, 5).fixed(256).bytes(), "aaa")});
    cases.push_back({"length symbol 286",
                     member(bits().put(1, 1).put(1, 2).fixed('a').fixed(286).bytes(), "a")});
    cases.push_back(
        {"distance symbol 30",
         member(bits().put(1, 1).put(1, 2).fixed('a').fixed(257).code(30, 5).fixed(256).bytes(),
                "aaaa")});
    cases.push_back({"block type 3", member(bits().put(1, 1).put(3, 2).bytes() + "xxxx", "")});
    cases.push_back({"stored lengths",
                     member(bits().put(1, 1).put(0, 2).bytes() + "\x01\x00\x00\x00" + "a", "a")});
    // 'a' is 0, end of block 1: complete. 'a' 0, end 10: incomplete. 'a',
    // 'b', end all of one bit: over-subscribed. 'a' and 'b' but no end.
    const std::string dynamic_a = member(bits()
                                             .put(1, 1)
                                             .put(2, 2)
                                             .dynamic_header({{'a', 1}, {256, 1}})
                                             .code(0, 1)
                                             .code(1, 1)
                                             .bytes(),
                                         "a");
    cases.push_back({"hand-made dynamic block", dynamic_a});
    // Lengths 1 and 2 use up 1/2 + 1/4 of the code space, leaving a quarter unassigned.
    cases.push_back({"incomplete code", member(bits()
                                                   .put(1, 1)
                                                   .put(2, 2)
                                                   .dynamic_header({{'a', 1}, {256, 2}})
                                                   .code(0, 1)
                                                   .code(2, 2)
                                                   .bytes(),
                                               "a")});
    // Three one-bit codes would need 3/2 of the code space.
    cases.push_back(
        {"over-subscribed code", member(bits()
                                            .put(1, 1)
                                            .put(2, 2)
                                            .dynamic_header({{'a', 1}, {'b', 1}, {256, 1}})
                                            .code(0, 1)
                                            .code(1, 1)
                                            .bytes(),
                                        "a")});
    cases.push_back({"no end of block", member(bits()
                                                   .put(1, 1)
                                                   .put(2, 2)
                                                   .dynamic_header({{'a', 1}, {'b', 1}})
                                                   .code(0, 1)
                                                   .code(1, 1)
                                                   .bytes(),
                                               "ab")});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.write("case.gz", c.file);
        const Inflated expected = zlib_inflated(c.file), got = read_through(path);
        EXPECT_EQ(got.damage, expected.damage);
        EXPECT_EQ(got.bytes.size(), expected.bytes.size());
        // Compared as a bool so that a mismatch does not print hundreds of kilobytes; the sizes
        // above give the first hint.
        EXPECT_TRUE(got.bytes == expected.bytes);
    }
    // Agreement alone would also hold if both readers refused the hand-made streams, so two of
    // them are pinned to their real content.
    EXPECT_EQ(zlib_inflated(member(fixed_a, "a")), (Inflated{"a", ""}));
    EXPECT_EQ(zlib_inflated(dynamic_a), (Inflated{"a", ""}));
}

}  // namespace
}  // namespace lumara
