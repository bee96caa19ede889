// Basic value types, records, error codes and four-character codes of the host API.
#pragma once
#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef unsigned char A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef int32_t A_Err;
typedef A_long PF_Err;
typedef A_Boolean PF_Boolean;
// Fixed point with 16 fraction bits: 65536 stands for 1.0 and 98304 for 1.5.
typedef A_long PF_Fixed;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_ParamIndex;
typedef A_long PF_PixelFormat;
typedef A_long AEGP_PluginID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A time in seconds is value / scale, so value 50 with scale 25 is 2 s. scale must not be zero.
struct A_Time { A_long value; A_u_long scale; };
struct A_FloatPoint { A_FpLong x, y; };
struct A_FloatPoint3 { A_FpLong x, y, z; };
struct A_Matrix4 { A_FpLong mat[4][4]; };
struct PF_FloatMatrix { A_FpLong mat[3][3]; };
struct PF_RationalScale { A_long num; A_u_long den; };
struct PF_LRect { A_long left, top, right, bottom; };
typedef PF_LRect PF_Rect;
typedef PF_LRect PF_UnionableRect;
struct PF_Point { A_long h, v; };

// Alpha comes first in memory, the order that the format code 'argb' spells. Code that fills
// pixels by byte offset depends on this field order.
struct PF_Pixel { A_u_char alpha, red, green, blue; };
typedef PF_Pixel PF_Pixel8;
// Full intensity in the host's 16-bit pixels is 32768, not 65535, so channels need only part of
// the A_u_short range.
struct PF_Pixel16 { A_u_short alpha, red, green, blue; };
struct PF_PixelFloat { PF_FpShort alpha, red, green, blue; };
typedef PF_PixelFloat PF_Pixel32;

// Four-character codes as 32-bit integers, first character in the high byte ('eFKT' = 0x65464B54).
constexpr A_long PF_FourCC(char a, char b, char c, char d) {
  // Each char passes through unsigned char first. A plain char may be signed, and one above 0x7F
  // would then sign-extend and set the bits of the characters before it.
  return static_cast<A_long>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                             static_cast<uint32_t>(static_cast<unsigned char>(d)));
}
// Pixel formats are four characters in memory order on a little-endian machine
// ('ae16' reads as 909206881).
constexpr A_long PF_PixelFormatCode(char a, char b, char c, char d) { return PF_FourCC(d, c, b, a); }

enum : A_long {
  // The arguments are reversed by PF_PixelFormatCode, giving 0x62677261, which little-endian
  // memory holds as the bytes a, r, g, b.
  PF_PixelFormat_ARGB32 = PF_PixelFormatCode('a', 'r', 'g', 'b'),
  PF_PixelFormat_ARGB64 = PF_PixelFormatCode('a', 'e', '1', '6'),
  PF_PixelFormat_ARGB128 = PF_PixelFormatCode('a', 'e', '3', '2'),
  // Not zero, so a zeroed format variable does not compare equal to it; test for this value
  // explicitly.
  PF_PixelFormat_INVALID = PF_PixelFormatCode('b', 'a', 'd', 'f'),
};

// These codes also travel through functions that return PF_Err, as both are 32-bit integers. Code
// 4 means a failed allocation in either set.
enum : A_Err {
  A_Err_NONE = 0,
  A_Err_GENERIC = 1,
  A_Err_STRUCT = 2,
  A_Err_PARAMETER = 3,
  A_Err_ALLOC = 4,
  A_Err_MISSING_SUITE = 13,
};

enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
};

typedef A_long PF_Stage;
// The values must fit the two stage bits of the version word.
enum : PF_Stage { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

// Effect version word: major (7 bits) << 19 | minor (4) << 15 | bug (4) << 11 | stage (2) << 9 | build (9).
constexpr A_u_long PF_VERSION(A_u_long vers, A_u_long subvers, A_u_long bugvers, A_u_long stage,
                              A_u_long build) {
  // Each part is masked before shifting, so an oversized one loses its high bits instead of
  // spilling into its neighbour: major 130 packs as 2. PF_VERSION(2, 1, 0, 3, 5) is 1048576 +
  // 32768 + 0 + 1536 + 5 = 1082885, or 0x108605.
  return ((vers & 0x7Fu) << 19) | ((subvers & 0xFu) << 15) | ((bugvers & 0xFu) << 11) |
         ((stage & 0x3u) << 9) | (build & 0x1FFu);
}
constexpr A_u_long PF_Version_VERS(A_u_long v) { return (v >> 19) & 0x7Fu; }
constexpr A_u_long PF_Version_SUBVERS(A_u_long v) { return (v >> 15) & 0xFu; }
constexpr A_u_long PF_Version_BUGVERS(A_u_long v) { return (v >> 11) & 0xFu; }
