// JsonCursor: a JSON text read once from front to back by a caller that walks
// its containers itself and takes a JsonTree value wherever it wants one whole,
// so a reader can fill its records straight from the text without a tree of
// the whole text in memory.
//
// The grammar is JsonTree::Parse's (strict JSON, UTF-8 strings, no NUL,
// nesting up to kMaxDepth, a byte-order mark allowed in front), and values
// come out as Parse would give them. On any fault the cursor stops and stays
// failed without a message; JsonTree::Parse says what is wrong.
//
// Texts without escapes, member names and number texts point into the read
// text, which must outlive them; decoded texts live in the Storage given.
//
// Owner: the caller. Thread rules: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/JsonTree.h"

namespace Mirvel::Data::JsonTree {

class Cursor {
 public:
  explicit Cursor(std::string_view text);

  bool Failed() const { return failed_; }

  // The first byte of the next value, past white space; 0 at the end of the
  // text. '{' '[' '"' 't' 'f' 'n' '-' or a digit for a value that may follow.
  char Peek();

  // Enters the object or array that comes next (false if it is none).
  bool BeginObject();
  bool BeginArray();
  // In the innermost open object: true with the next member's name, its value
  // to be read next; false at the object's end (then left) or on a fault.
  bool NextMember(std::string_view& name);
  // In the innermost open array: true when an item follows, to be read next.
  bool NextItem();

  // The next value in whole; its texts and children go to storage.
  bool Read(Storage& storage, Value& out);
  // The next value checked and passed over.
  bool Skip();

  // Passes over the rest of every open container and checks that only white
  // space follows.
  bool Finish();

  // Whether the whole text is JSON as Parse takes it.
  static bool Accepts(std::string_view text);

 private:
  struct Open {
    bool object;
    bool first;
  };

  bool Fail() {
    failed_ = true;
    return false;
  }
  void SkipSpace();
  bool Enter(bool object);
  bool ReadString(Storage* storage, std::string_view& out);
  bool ReadNumber(Value& out);
  bool ReadLiteral(std::string_view word);
  bool ReadNested(Storage& storage, Value& out, int depth);
  bool SkipNested(int depth);
  bool ReadUtf8Sequence();
  bool ReadEscape(std::string* decoded);

  const char* p_;
  const char* end_;
  bool failed_ = false;
  std::vector<Open> open_;
  // Scratch stacks for Read, as JsonTree's builder keeps them.
  std::vector<Value> items_;
  std::vector<Member> members_;
  std::string decoded_;
  // Member names that had escapes, kept for the cursor's life.
  Storage names_;
};

}  // namespace Mirvel::Data::JsonTree
