// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/chunk_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rivadov {
namespace {

// Lua 5.1's instruction set, in its order.
enum OpCode {
  // The order matters: an instruction's low six bits index this list, so OP_MOVE is 0 and
  // OP_GETGLOBAL is 5.
  OP_MOVE, OP_LOADK, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETGLOBAL, OP_GETTABLE, OP_SETGLOBAL, OP_SETUPVAL,
  OP_SETTABLE, OP_NEWTABLE, OP_SELF, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POW, OP_UNM, OP_NOT, OP_LEN,
  OP_CONCAT, OP_JMP, OP_EQ, OP_LT, OP_LE, OP_TEST, OP_TESTSET, OP_CALL, OP_TAILCALL, OP_RETURN, OP_FORLOOP,
  OP_FORPREP, OP_TFORLOOP, OP_SETLIST, OP_CLOSE, OP_CLOSURE, OP_VARARG
};
// Operand A is eight bits, so a function can name registers 0 to 255.
constexpr int kRegisters = 256;
// A B or C operand of 256 or more names the constant at the operand minus 256, so 257 is constant
// 1.
constexpr int kConstantBit = 256;  // an RK operand naming a constant
// Limit on nested function prototypes, checked both while reading and while walking, so that the
// recursion in both stays bounded.
constexpr int kMaxNesting = 250;

// Only string constants keep their text; the other kinds are read past.
struct Constant {
  bool isString = false;
  std::string text;
};

struct Function {
  int nups = 0;
  std::vector<std::uint32_t> code;
  std::vector<Constant> constants;
  std::vector<Function> functions;
  std::vector<int> lines;
};

// Reads a Lua 5.1 dump from the front, using the sizes of int, size_t and number that its header
// names. It keeps a reference to the bytes, which must outlive the reader.
class DumpReader {
 public:
  explicit DumpReader(const std::string& bytes) : bytes_(bytes) {}

  // The header is 12 bytes: ESC "Lua", version 0x51, format 0, the byte-order flag, then the sizes
  // of int, size_t, instruction and number. Byte 11 is not looked at.
  bool Header(std::string& error) {
    static const char kSignature[] = "\033Lua";
    if (bytes_.size() < 12 || bytes_.compare(0, 4, kSignature) != 0 || static_cast<unsigned char>(bytes_[4]) != 0x51 ||
        bytes_[5] != 0) {
      error = "not a Lua 5.1 chunk";
      return false;
    }
    little_ = bytes_[6] == 1;
    intSize_ = bytes_[7];
    sizeSize_ = bytes_[8];
    instructionSize_ = bytes_[9];
    numberSize_ = bytes_[10];
    if ((intSize_ != 4 && intSize_ != 8) || (sizeSize_ != 4 && sizeSize_ != 8) || instructionSize_ != 4 ||
        numberSize_ < 1 || numberSize_ > 16) {
      error = "a Lua chunk of a kind this reader does not know";
      return false;
    }
    pos_ = 12;
    return true;
  }

  // Reads one function prototype in dump order: source name, line range, four one-byte counts,
  // code, constants, nested prototypes, then line numbers, local names and upvalue names. Only
  // what the walk needs is kept. A short read or an unknown constant type fails the whole read.
  bool ReadFunction(Function& f, int depth) {
    if (depth > kMaxNesting) return false;
    std::string ignored;
    std::uint64_t n = 0;
    if (!String(ignored) || !Skip(2 * static_cast<std::size_t>(intSize_))) return false;  // source, lines defined
    std::uint8_t nups = 0, params = 0, vararg = 0, stack = 0;
    if (!Byte(nups) || !Byte(params) || !Byte(vararg) || !Byte(stack)) return false;
    f.nups = nups;
    // Count also checks that n items could fit in the bytes left, so resize never makes a vector
    // larger than the dump could fill.
    if (!Count(n, 4)) return false;
    f.code.resize(n);
    for (auto& instruction : f.code) {
      std::uint64_t value = 0;
      if (!Unsigned(4, value)) return false;
      instruction = static_cast<std::uint32_t>(value);
    }
    if (!Count(n, 1)) return false;
    f.constants.resize(n);
    for (Constant& k : f.constants) {
      std::uint8_t type = 0;
      if (!Byte(type)) return false;
      switch (type) {
        case 0: break;                                            // nil
        case 1: if (!Skip(1)) return false; break;                // boolean
        // A number constant is skipped at the size the header named.
        case 3: if (!Skip(static_cast<std::size_t>(numberSize_))) return false; break;
        case 4:
          k.isString = true;
          if (!String(k.text)) return false;
          break;
        default: return false;
      }
    }
    if (!Count(n, 1)) return false;
    f.functions.resize(n);
    for (Function& inner : f.functions)
      if (!ReadFunction(inner, depth + 1)) return false;
    if (!Count(n, static_cast<std::size_t>(intSize_))) return false;
    f.lines.resize(n);
    for (int& line : f.lines) {
      std::uint64_t value = 0;
      if (!Unsigned(intSize_, value)) return false;
      line = static_cast<int>(value);
    }
    if (!Count(n, 1)) return false;  // local names
    for (std::uint64_t i = 0; i < n; ++i)
      if (!String(ignored) || !Skip(2 * static_cast<std::size_t>(intSize_))) return false;
    if (!Count(n, 1)) return false;  // upvalue names
    for (std::uint64_t i = 0; i < n; ++i)
      if (!String(ignored)) return false;
    return true;
  }

  // ReadChunkAccesses requires this after the main function, so bytes left over count as damage.
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  bool Skip(std::size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  bool Byte(std::uint8_t& b) {
    if (pos_ >= bytes_.size()) return false;
    b = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
  }
  // Reads `size` bytes as an unsigned number in the dump's byte order: the bytes 01 00 00 00 give
  // 1 when little-endian and 16777216 when big-endian.
  bool Unsigned(int size, std::uint64_t& value) {
    if (bytes_.size() - pos_ < static_cast<std::size_t>(size)) return false;
    value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t b = static_cast<unsigned char>(bytes_[pos_ + static_cast<std::size_t>(little_ ? i : size - 1 - i)]);
      value |= b << (8 * i);
    }
    pos_ += static_cast<std::size_t>(size);
    return true;
  }
  // A count of items of at least `itemSize` bytes each: never more than the bytes left allow.
  bool Count(std::uint64_t& n, std::size_t itemSize) {
    if (!Unsigned(intSize_, n)) return false;
    // With a 4-byte int the count is a C int, so a set top bit means a negative count.
    if (intSize_ == 4 && (n & 0x80000000u)) return false;  // negative
    // For example, with 10 bytes left and items of at least 4 bytes, at most 2 items are allowed.
    return n <= (bytes_.size() - pos_) / itemSize;
  }
  // A string is a size_t length that counts its closing NUL, followed by the bytes. A length of 0
  // stands for no string and reads as empty.
  bool String(std::string& text) {
    std::uint64_t size = 0;
    if (!Unsigned(sizeSize_, size)) return false;
    if (size == 0) {
      text.clear();
      return true;
    }
    if (size > bytes_.size() - pos_) return false;
    text.assign(bytes_, pos_, static_cast<std::size_t>(size - 1));  // without its closing NUL
    pos_ += static_cast<std::size_t>(size);
    return true;
  }

  const std::string& bytes_;
  std::size_t pos_ = 0;
  bool little_ = true;
  int intSize_ = 4, sizeSize_ = 8, instructionSize_ = 4, numberSize_ = 8;
};

// What a register (or an upvalue) is known to hold: a global's value, or nothing known.
using Holder = std::string;  // the global's name; empty: unknown

// Walks the instructions of a function and its nested functions, remembering for each register the
// name of the global it holds. It records in `out_` each global read, write and call, and each
// field read or write, named by a constant, on such a global. Jumps are not followed: what
// registers hold carries from one instruction to the next in code order.
class Reading {
 public:
  explicit Reading(std::vector<ChunkAccess>& out) : out_(out) {}

  void Walk(const Function& f, const std::vector<Holder>& upvalues, int depth) {
    if (depth > kMaxNesting) return;
    std::vector<Holder> reg(kRegisters);
    // Clears registers first to last, with the range cut to 0 to 255.
    auto clearFrom = [&](int first, int last) {
      for (int r = std::max(0, first); r <= last && r < kRegisters; ++r) reg[static_cast<size_t>(r)].clear();
    };
    auto constantText = [&](int index, std::string& text) {
      if (index < 0 || static_cast<size_t>(index) >= f.constants.size() || !f.constants[static_cast<size_t>(index)].isString)
        return false;
      text = f.constants[static_cast<size_t>(index)].text;
      return true;
    };
    // An RK operand gives text only when it names a string constant. A register operand gives
    // nothing, so fields reached with a computed key are not recorded.
    auto rkText = [&](int operand, std::string& text) {
      return (operand & kConstantBit) && constantText(operand & ~kConstantBit, text);
    };
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
      const std::uint32_t i = f.code[pc];
      // Lua 5.1 layout: op in bits 0-5, A in 6-13, C in 14-22, B in 23-31 and Bx in 14-31. For
      // example, (3 << 14) | (2 << 6) | 5 decodes as GETGLOBAL with A 2 and Bx 3: the global named
      // by constant 3 goes into register 2.
      const int op = static_cast<int>(i & 0x3F);
      const int a = static_cast<int>((i >> 6) & 0xFF);
      const int c = static_cast<int>((i >> 14) & 0x1FF);
      const int b = static_cast<int>((i >> 23) & 0x1FF);
      const int bx = static_cast<int>(i >> 14);
      const int line = pc < f.lines.size() ? f.lines[pc] : 0;
      // Register numbers are clamped into 0 to 255, so a + 1 or a + 3 near the top stays in range.
      auto at = [&](int r) -> Holder& { return reg[static_cast<size_t>(std::clamp(r, 0, kRegisters - 1))]; };
      std::string name;
      switch (op) {
        case OP_MOVE: at(a) = at(b); break;
        case OP_LOADNIL: clearFrom(a, b); break;
        // An upvalue carries what the enclosing function's register or upvalue held when the
        // closure was made.
        case OP_GETUPVAL: at(a) = static_cast<size_t>(b) < upvalues.size() ? upvalues[static_cast<size_t>(b)] : Holder(); break;
        case OP_GETGLOBAL:
          if (constantText(bx, name)) {
            Add(ChunkAccess::kGlobalRead, "", name, line);
            at(a) = name;
          } else {
            at(a).clear();
          }
          break;
        case OP_SETGLOBAL:
          if (constantText(bx, name)) Add(ChunkAccess::kGlobalWrite, "", name, line);
          break;
        case OP_GETTABLE:
        // SELF also puts the table in A+1 as the method's self argument, so the table stays known
        // there. The value read into A is not tracked.
        case OP_SELF: {
          const Holder table = at(b);
          if (!table.empty() && rkText(c, name)) Add(ChunkAccess::kFieldRead, table, name, line);
          if (op == OP_SELF) at(a + 1) = table;
          at(a).clear();
          break;
        }
        case OP_SETTABLE: {
          const Holder& table = at(a);
          if (table.empty()) break;
          if (rkText(b, name)) {
            Add(ChunkAccess::kFieldWrite, table, name, line);
            // A write to _G with a constant key also counts as a write of that global. With a
            // computed key the name written cannot be known, so only the fact of such a write is
            // recorded.
            if (table == "_G") Add(ChunkAccess::kGlobalWrite, "", name, line);
          } else if (table == "_G") {
            Add(ChunkAccess::kDynamicGlobals, "", "", line);
          }
          break;
        }
        case OP_CALL:
        case OP_TAILCALL:
          // A call through a register that holds a global is recorded as a call of that global.
          // The call's results overwrite register A and up, so all of those are cleared.
          if (!at(a).empty()) Add(ChunkAccess::kGlobalCall, "", at(a), line);
          clearFrom(a, kRegisters - 1);
          break;
        case OP_CLOSURE: {
          // The new closure's upvalues are set by the pseudo-instructions that follow it: a MOVE
          // copies register B of this function, and any other takes this function's upvalue B.
          if (static_cast<size_t>(bx) < f.functions.size()) {
            const Function& inner = f.functions[static_cast<size_t>(bx)];
            std::vector<Holder> innerUpvalues(static_cast<size_t>(inner.nups));
            for (int u = 0; u < inner.nups && pc + 1 + static_cast<size_t>(u) < f.code.size(); ++u) {
              const std::uint32_t pseudo = f.code[pc + 1 + static_cast<size_t>(u)];
              const int pb = static_cast<int>((pseudo >> 23) & 0x1FF);
              if ((pseudo & 0x3F) == OP_MOVE) innerUpvalues[static_cast<size_t>(u)] = at(pb);
              else if (static_cast<size_t>(pb) < upvalues.size()) innerUpvalues[static_cast<size_t>(u)] = upvalues[static_cast<size_t>(pb)];
            }
            Walk(inner, innerUpvalues, depth + 1);
            // Skipped so that the pseudo-instructions are not read as real ones.
            pc += static_cast<size_t>(inner.nups);  // the upvalues' pseudo-instructions
          }
          at(a).clear();
          break;
        }
        case OP_FORPREP:
        case OP_FORLOOP: clearFrom(a, a + 3); break;
        // The generic for writes its loop variables to A+3 through A+2+C, and A+2 is cleared along
        // with them.
        case OP_TFORLOOP: clearFrom(a + 2, a + 2 + c); break;
        // A B of 0 means all results up to the top; otherwise the B-1 values go to registers A
        // through A+B-2.
        case OP_VARARG: clearFrom(a, b == 0 ? kRegisters - 1 : a + b - 2); break;
        // These instructions write no register, or nothing that the walk keeps.
        case OP_JMP: case OP_EQ: case OP_LT: case OP_LE: case OP_TEST: case OP_SETUPVAL: case OP_RETURN:
        case OP_SETLIST: case OP_CLOSE:
          break;
        default: at(a).clear(); break;  // every other instruction writes register A
      }
    }
  }

 private:
  void Add(ChunkAccess::Kind kind, const std::string& table, const std::string& name, int line) {
    out_.push_back({kind, table, name, line});
  }
  std::vector<ChunkAccess>& out_;
};

}  // namespace

// The whole dump is checked and read before the walk starts, so `accesses` stays empty whenever
// the dump is refused. The main function starts with no known upvalues.
bool ReadChunkAccesses(const std::string& dump, std::vector<ChunkAccess>& accesses, std::string& error) {
  accesses.clear();
  DumpReader reader(dump);
  if (!reader.Header(error)) return false;
  Function main;
  if (!reader.ReadFunction(main, 0) || !reader.AtEnd()) {
    error = "a damaged Lua chunk";
    return false;
  }
  Reading(accesses).Walk(main, {}, 0);
  return true;
}

}  // namespace rivadov
