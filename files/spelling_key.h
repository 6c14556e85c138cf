#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// A key that two names share whenever some file system this program
// delivers onto might take them for one file: names with different keys are
// surely two files, so their commits may be in flight together. Shared keys
// say nothing (the file system is asked once the earlier commit has landed).
// No key at all: the name might reach any file (a FAT short name such as
// "REPORT~1.TXT", or bytes that are not UTF-8), so it waits for every name.
//
// It covers what FAT, exFAT, NTFS and SMB shares (Windows' or Samba's) fold
// together, and what destinations that compare names by canonical
// equivalence (APFS, a share a Mac serves, ext4 folders with casefold)
// take for one name: names are first composed (NFC), so a Mac's decomposed
// "が" and the composed one share a key. Then upper and lower case, compared a code point at a time as their
// case tables do (each maps one code point to one), and trailing dots and
// spaces, which Windows drops. ASCII letters are lowercased; the four code
// points whose case partner is an ASCII letter (the long s, the Kelvin
// sign, the dotless and dotted I) become that letter; code points of scripts
// without case (kana, CJK ideographs, Hangul, fullwidth digits) stay as they
// are; every other code point, whose case the program does not know, becomes
// one and the same stand-in.
std::optional<std::string> spelling_key(std::string_view name);

}  // namespace orvanta
