/*
 * Works out the script's operators on ZazToken values and reports failure as a fixed text instead
 * of throwing. applyBinary looks at the kinds of both operands, sends two integers to onIntegers
 * and two reals to onReals, and answers any other pair with mismatchText. The result overwrites
 * the left or only operand, and on failure that operand keeps its value, since the checks come
 * before the write.
 */
#include "script/operators.h"

#include <cstdint>

namespace k5 {

namespace {

using K = TokenKind;

// Signed overflow is undefined in C++, so sums, differences and products are formed on unsigned
// values, modulo 2^32, and cast back: 2147483647 + 1 becomes 2147483648 unsigned and then
// -2147483648.
std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A real divisor this close to 0 counts as 0.
constexpr float kSmallestDivisor = 0.00001f;

// Chosen by the operator alone, so it does not say which operand was of the wrong kind. The texts
// are literals, so the pointer stays good after the return.
const char* mismatchText(K op) {
  switch (op) {
    case K::Times: return "0 Expected to perform operation 'multiply' on two Integers or Floats.";
    case K::Divide: return "0 Expected to perform operation 'divide' on two Integers or Floats.";
    case K::Remainder: return "0 Expected to perform operation 'remainder' on two Integers.";
    case K::Plus: return "0 Expected to perform operation 'addition' on two Integers or Floats.";
    case K::Minus: return "0 Expected to perform operation 'subtraction' on two Integers or Floats.";
    case K::BitAnd: return "0 Expected to perform operation 'and' on two Integers.";
    case K::BitOr: return "0 Expected to perform operation 'or' on two Integers.";
    case K::BitXor: return "0 Expected to perform operation 'xor' on two Integers.";
    case K::Less: return "0 Expected to perform operation 'less than' on two Integers or Floats.";
    case K::LessEqual: return "0 Expected to perform operation 'less than or equal' on two Integers or Floats.";
    case K::Greater: return "0 Expected to perform operation 'greater than' on two Integers or Floats.";
    case K::GreaterEqual: return "0 Expected to perform operation 'greater than or equal' on two Integers or Floats.";
    case K::Equal: return "0 Expected to perform operation 'equal' on two Integers or Floats.";
    case K::NotEqual: return "0 Expected to perform operation 'not equal' on two Integers or Floats.";
    case K::And:
    case K::AndAnd: return "0 Expected to perform operation 'logical and' on two integers.";
    case K::Or:
    case K::OrOr: return "0 Expected to perform operation 'logical or' on two integers.";
    case K::Xor: return "0 Expected to perform operation 'logical xor' on two integers.";
    default: return "0 Error at primary.";
  }
}

// The default arm stands for NotEqual, so call this with the six relational kinds only.
template <class T>
bool compare(K op, T a, T b) {
  switch (op) {
    case K::Less: return a < b;
    case K::LessEqual: return a <= b;
    case K::Greater: return a > b;
    case K::GreaterEqual: return a >= b;
    case K::Equal: return a == b;
    default: return a != b;
  }
}

const char* onIntegers(K op, ZazToken& left, std::int32_t a, std::int32_t b) {
  std::int32_t v = 0;
  switch (op) {
    case K::Times: v = wrap(bits(a) * bits(b)); break;
    case K::Divide:
      // Checked first, since dividing by 0 is undefined. Otherwise the quotient is cut toward 0:
      // -7 / 2 gives -3.
      if (b == 0) return "0 Integer division by zero.";
      // The one quotient that does not fit wraps to itself.
      v = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
      break;
    case K::Remainder:
      if (b == 0) return "0 Integer remainder by zero.";
      // INT32_MIN % -1 is undefined in C++ because its quotient overflows, and the remainder by -1
      // is 0 for every a.
      v = b == -1 ? 0 : a % b;
      break;
    case K::Plus: v = wrap(bits(a) + bits(b)); break;
    case K::Minus: v = wrap(bits(a) - bits(b)); break;
    case K::BitAnd: v = wrap(bits(a) & bits(b)); break;
    case K::BitOr: v = wrap(bits(a) | bits(b)); break;
    case K::BitXor: v = wrap(bits(a) ^ bits(b)); break;
    case K::And:
    case K::AndAnd: v = (a != 0 && b != 0) ? 1 : 0; break;
    case K::Or:
    case K::OrOr: v = (a != 0 || b != 0) ? 1 : 0; break;
    case K::Xor: v = a != b ? 1 : 0; break;  // the values differ, not their truth: 2 xor 1 is 1
    case K::Less:
    case K::LessEqual:
    case K::Greater:
    case K::GreaterEqual:
    case K::Equal:
    case K::NotEqual: v = compare(op, a, b) ? 1 : 0; break;
    default: return mismatchText(op);
  }
  left.setIntValue(v);
  return nullptr;
}

// Remainder, bitwise and logical operators have no case for reals and end in mismatchText. A
// comparison turns the left operand from a real into an integer.
const char* onReals(K op, ZazToken& left, float a, float b) {
  switch (op) {
    case K::Times: left.setFloatValue(a * b); return nullptr;
    case K::Divide:
      // Both ends count as 0: a divisor of 0.000005 is refused, while 0.001 divides.
      if (b >= -kSmallestDivisor && b <= kSmallestDivisor) return "0 Float division by zero.";
      left.setFloatValue(a / b);
      return nullptr;
    case K::Plus: left.setFloatValue(a + b); return nullptr;
    case K::Minus: left.setFloatValue(a - b); return nullptr;
    case K::Less:
    case K::LessEqual:
    case K::Greater:
    case K::GreaterEqual:
    case K::Equal:
    case K::NotEqual: left.setIntValue(compare(op, a, b) ? 1 : 0); return nullptr;
    default: return mismatchText(op);
  }
}

}  // namespace

// No operand is converted to the other's kind: 1 + 2.0 returns the 'addition' text.
const char* applyBinary(TokenKind op, ZazToken& left, const ZazToken& right) {
  if (left.kind == K::Integer && right.kind == K::Integer) return onIntegers(op, left, left.intValue, right.intValue);
  if (left.kind == K::Real && right.kind == K::Real) return onReals(op, left, left.floatValue, right.floatValue);
  return mismatchText(op);
}

const char* applyNegation(ZazToken& value) {
  if (value.kind == K::Integer) {
    // Subtracting from 0 unsigned avoids signed overflow: 5 becomes 4294967291, which reads as -5,
    // and INT32_MIN stays itself.
    value.intValue = wrap(0u - bits(value.intValue));
    return nullptr;
  }
  if (value.kind == K::Real) {
    value.floatValue = -value.floatValue;
    return nullptr;
  }
  return "0 Expected Float or Integer argument for unary operation.";
}

const char* applyLogicalNot(ZazToken& value) {
  if (value.kind != K::Integer) return "0 Expected to perform unary operation 'logical not' on an Integer.";
  value.intValue = value.intValue == 0 ? 1 : 0;
  return nullptr;
}

}  // namespace k5
