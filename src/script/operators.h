#pragma once
// The script language's operators on values. Integer and real operands never mix; strings and
// image keepers take no operator. Integer arithmetic wraps, reals are single precision, and
// relational and logical operators give the integer 1 or 0. Every operator computes its result in
// place in its left operand, which is always a temporary.

#include "script/token.h"

namespace k5 {

// Applies the binary operator of this kind; null or the script error text (caret digit first).
const char* applyBinary(TokenKind op, ZazToken& left, const ZazToken& right);
// The leading "-" of a simple expression.
const char* applyNegation(ZazToken& value);
// "!".
const char* applyLogicalNot(ZazToken& value);

// A condition holds when its value is an integer other than 0; a value of any other kind is false.
inline bool isTrue(const ZazToken& value) { return value.kind == TokenKind::Integer && value.intValue != 0; }

}  // namespace k5
