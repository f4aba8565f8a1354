// Codes and small types shared by the phrase nodes.
#pragma once

#include <QtGlobal>

// Node kinds; the numbers are stored in phrase files and databases.
using TVdkDataType = quint8;
namespace vdkdt {
constexpr TVdkDataType MainFile = 1, File = 2, Folder = 3, Phrase = 4, Variable = 5,
                       Separator = 6, ExtendedFile = 7, TEGroup = 8, TEData = 9;
// The kinds that are phrase files (a file is its own ParentFile).
constexpr bool IsFileType(TVdkDataType t) { return t == MainFile || t == File || t == ExtendedFile; }
} // namespace vdkdt

// Rule for the character before or after an abbreviation (0..12).
using TAutotextCharsMode = quint8;
namespace vdkacm {
constexpr TAutotextCharsMode None = 0, All = 1, Standard = 2, Letters = 3, Digits = 4, Enter = 5,
                             Tab = 6, Blank = 7, Dot = 8, Comma = 9, Custom = 10, Refine = 11,
                             RegEx = 12;
} // namespace vdkacm

// 0 execute the autotext, 1 skip it within the timing interval.
using TTimingType = quint8;

enum class TAddMode : quint8 { amAdd, amInsert };
