/*
 * Builds test cases as plain data and runs nothing itself. scriptRows first makes the long strings
 * that sit on a limit or one step past it, then returns rows pairing each source with what a
 * single run of it must leave behind. Failing rows get their text from composed, which needs the
 * line as the interpreter re-spaces it and a zero-based caret column; the help rows get theirs
 * from helpEntry. Rows are independent of each other, but each assumes a program that starts
 * without variables, since many expect a name to be absent afterwards.
 */
#pragma once
// The table of scripts that the interpreter's tests and the k5script tests both run: source, loop
// setting, status texts, "done" or the composed error text, and the variables left behind.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "script_support.h"

namespace k5test {

// One variable to look up after the run. It is an aggregate filled by position, so the order of
// the fields is part of how the rows are written.
struct Expected {
  std::string name;
  char kind;  // 'i' integer, 'f' real, '-' no such variable
  // A double holds every 32-bit integer exactly, so -2147483648.0 can stand for the lowest one.
  // With kind '-' the number has no meaning, and its default lets such an entry be written as
  // {"b", '-'}. Reals are expected in single precision: the row that adds sin, atan2 and log10
  // rounds to float after each step for that reason.
  double value = 0;
};

// Rows are brace lists matched by position, so a field added or moved here shifts the meaning of
// all the rows; a new field belongs at the end, with a default.
struct ScriptRow {
  std::string source;
  // Empty leaves the loop setting untouched, and -1 lifts the limit. A limit of N stops a loop
  // after N - 1 passes, and the last test of the condition counts too: n < 2000 finishes with 2002
  // but is stopped with 2001, n being 2000 by then. The rows without a setting behave as with
  // 1000: 998 passes finish, 999 do not.
  std::optional<long> maxLoop;
  // The whole status line after each change, not just the piece added. The text present at the
  // start is not an entry of its own but shows up in what is appended to it: three printAppend
  // calls give "Executing program...1", then "...12", then "...123".
  std::vector<std::string> status;
  // The line inside an error text is not the source as typed. Tokens are followed by one blank,
  // none is put around a method's dot, and reals are printed with six decimals, so "x = 12.5.3;"
  // becomes "x = 12.500000.3 ; ".
  std::string result;
  // Listed for failing scripts too, because assignments made before the error stay: "x = 1; x =
  // 2.0;" fails and leaves x at 1. The list need not be complete. Reading an unknown name creates
  // it as integer 0, and the first row on if reads a this way without listing it.
  std::vector<Expected> variables;
};

// Expected help text for one form of a method. A method that takes different argument lists gets
// one entry for each, so its name can recur.
inline std::string helpEntry(const std::string& method, const std::string& syntax, const std::string& description) {
  // The newlines at both ends add up between neighbours: two closing one entry and two opening the
  // next leave three blank lines between them.
  return "\n\nMethod:\n\n" + method + "\n\n\nSyntax:\n\n" + syntax + "\n\n\nDescription:\n\n" + description + "\n\n";
}

// The long strings are built anew on each call. Rows own copies of them, so the result stays valid
// after these locals are gone.
inline std::vector<ScriptRow> scriptRows() {
  const std::string done = "done";
  // Sized to meet the status line's cap of 255 characters: appending "bcdefghijk" to 250 keeps
  // only "bcdef", and a further append changes nothing, though the unchanged text is still
  // reported as a status.
  const std::string a250(250, 'a');
  // A token may have 511 characters, and the quotes around a string do not count towards that. The
  // error for 512 shows the token cut to its first 511.
  const std::string s511(511, 's'), s512(512, 's');
  // The leading "v" is part of the length, hence 510 and 511 more characters.
  const std::string id511 = "v" + std::string(510, 'x'), id512 = "v" + std::string(511, 'x');
  // Argument lists at the limit of 63 and one past it, written without blanks as the script's
  // source.
  std::string args63, args64;
  for (int i = 0; i < 63; ++i) args63 += i ? ",1" : "1";
  args64 = args63 + ",1";
  // The same calls as the error text shows them, with a blank after each token. They must be kept
  // in step with args63 and args64. The 63 arguments pass the count and fail only because no form
  // of max takes that many.
  std::string line63 = "x = Math.max ( ", line64 = "x = Math.max ( ";
  // The last argument has no comma after it, so 62 of the 63 passes add one.
  for (int i = 0; i < 63; ++i) line63 += i < 62 ? "1 , " : "1 ";
  for (int i = 0; i < 64; ++i) line64 += i < 63 ? "1 , " : "1 ";
  // Column of the 64th argument, the first one too many. The line ends in "1 ", so stepping back
  // two lands on that digit: 15 characters of opening plus 63 times 4 is 267, and the line is 269
  // long.
  const std::size_t caret64 = line64.size() - 2;
  // One level of nesting for each parenthesis. The failing row wraps this in one more pair instead
  // of having strings of its own.
  const std::string open256(256, '('), close256(256, ')');
  std::string ifs256, ifs257;
  // Without braces each if is the body of the one before it, so every "if 1 " goes one level
  // deeper. It is five characters wide, which the row for 257 uses to place its caret at 5 * 257,
  // under the x.
  for (int i = 0; i < 256; ++i) ifs256 += "if 1 ";
  ifs257 = ifs256 + "if 1 ";
  // A for's first statement may be a for itself.
  std::string fors256, fors257;
  // These loops are never completed, so even 256 levels end in an error. That row shows the depth
  // was accepted: the innermost "x = 1;" runs and the failure comes only at the missing condition.
  // With 257 the nesting error comes first and x is never set.
  for (int i = 0; i < 256; ++i) fors256 += "for ( ";
  fors257 = fors256 + "for ( ";
  // The 4 are the tokens of "x=1;", which is put in front: x, =, 1 and ;. Together they make
  // exactly 100,000, and one more blank goes over.
  const std::string blanks = std::string(100000 - 4, ' ');
  // More than the 1024 temporaries one statement had room for, and more than 1024 variables.
  std::string manyTerms = "x = 0", manyVariables;
  // Starting from 0 makes the sum equal to the number of terms, 1500. Tokens and blanks come to
  // about 6,000, far from the script length limit, so that limit cannot interfere.
  for (int i = 0; i < 1500; ++i) manyTerms += " + 1";
  // Each variable holds its own index, so a mixed-up slot would show as a wrong value. The row
  // looks at the first, the 1024th (v1023) and the last.
  for (int i = 0; i < 1500; ++i) manyVariables += "v" + std::to_string(i) + " = " + std::to_string(i) + ";";

  // The leading "0 " is not part of what a script's error shows; the row that uses this text drops
  // it with substr(2).
  const std::string scriptWindowHelp =
      "0 Queying class...\n\nMethods recognized by objects of the class \"ScriptWindow\" are:\n" +
      helpEntry("percent", "percent (pct)", "Display percentage value at the bottom of Script Window.") +
      helpEntry("percent", "percent (current,max)",
                "Calculate and display percentage value at the bottom of Script Window.") +
      helpEntry("percent", "percent (current,min,max)",
                "Calculate and display percentage value at the bottom of Script Window.") +
      helpEntry("print", "print (\"Info\")", "Display text at the bottom of Script Window.") +
      helpEntry("print", "print (number)", "Display number at the bottom of Script Window.") +
      helpEntry("printAppend", "printAppend (\"Info\")", "Display additional text at the bottom of Script Window.") +
      helpEntry("printAppend", "printAppend (number)", "Display additional number at the bottom of Script Window.") +
      helpEntry("printVersion", "printVersion ()", "Print version and subversion of Tolvex executable.");
  // Expected for a class without help (Math), for a name that is no class (x), and also for
  // EditorWindow.help(1): a listed class name is not enough when an argument is passed.
  const std::string unableToHelp =
      "Unable to provide help for unrecognized class of objects;  Please use one of the following class names:\n"
      "EditorWindow, GIFAnimator, GIFWriter, ImageKeeper, OperationsWindow, PatternGenerator, ScriptWindow.";

  // To add a failing row, write the line re-spaced and count the caret from 0. Many errors are
  // noticed only once the next token is reached: in "a = 1 / 0 ; " the caret is at 10, under the
  // semicolon, not under the 0.
  return {
      // Loops.
      {"for (i = 0; i < 3; i = i + 1) ScriptWindow.printAppend(i);", {}, {"Executing program...1", "Executing program...12", "Executing program...123"}, done,
       {{"i", 'i', 4}}},
      {"n = 0; while (1) { n = n + 1; }", {}, {},
       composed("n = 0 ; while ( 1 ) { n = n + 1 ; } ", 8, 1, "Loop terminated for safety reasons."),
       {{"n", 'i', 999}}},
      {"n = 0; while (n < 998) { n = n + 1; }", {}, {}, done, {{"n", 'i', 998}}},
      {"n = 0; while (n < 999) { n = n + 1; }", {}, {},
       composed("n = 0 ; while ( n < 999 ) { n = n + 1 ; } ", 8, 1, "Loop terminated for safety reasons."),
       {{"n", 'i', 999}}},
      {"for (i = 0; i < 3; i = i + 1) x = 1;", 1, {},
       composed("for ( i = 0 ; i < 3 ; i = i + 1 ) x = 1 ; ", 0, 1, "Loop terminated for safety reasons."),
       {{"i", '-'}, {"x", '-'}}},
      {"n = 0; while (n < 2000) n = n + 1;", 2002, {}, done, {{"n", 'i', 2000}}},
      {"n = 0; while (n < 2000) n = n + 1;", 2001, {}, 
       composed("n = 0 ; while ( n < 2000 ) n = n + 1 ; ", 8, 1, "Loop terminated for safety reasons."),
       {{"n", 'i', 2000}}},
      {"n = 0; while (n < 3000) n = n + 1;", -1, {}, done, {{"n", 'i', 3000}}},
      {"i = 0; while (i < 5) { }", {}, {},
       composed("i = 0 ; while ( i < 5 ) { } ", 8, 1, "Loop terminated for safety reasons."), {{"i", 'i', 0}}},
      {"for (i = 0; i < 3;", {}, {}, composed("for ( i = 0 ; i < 3 ; ", 22, 1, "End of code unexpected."), {}},
      {"for (; i < 3; i = i + 1) x = 1;", {}, {},
       composed("for ( ; i < 3 ; i = i + 1 ) x = 1 ; ", 6, 1, "Expected a command or variable assignment."), {}},
      {"while 1 x = 1;", {}, {}, composed("while 1 x = 1 ; ", 6, 1, "Expected '('."), {}},

      // Statements and the caret.
      {"x = 1", {}, {}, composed("x = 1 ", 6, 1, "Expected ';' to terminate statement."), {{"x", 'i', 1}}},
      {"x y = 1;", {}, {},
       composed("x y = 1 ; ", 2, 1, "Expected '=', '++', '+=', etc for assignment or '.' for method call."), {}},
      {"x\ny = 1;", {}, {},
       composed("x y = 1 ; ", 2, 1, "Expected '=', '++', '+=', etc for assignment or '.' for method call."), {}},
      {"a = 1;\nb = 2;\nc = 3 +;", {}, {}, composed("c = 3 + ; ", 8, 3, "Error at primary."),
       {{"a", 'i', 1}, {"b", 'i', 2}}},
      {"a = 1;\r\nb = 2;\r\nc = 3 +;\r\n", {}, {}, composed("c = 3 + ; ", 8, 3, "Error at primary."),
       {{"a", 'i', 1}, {"b", 'i', 2}}},
      {"x += 1;", {}, {},
       composed("x += 1 ; ", 0, 1, "Syntax error (unsupported construct, use expressions as defined in Ada LRM 4.4:1)"),
       {}},
      {"i++;", {}, {},
       composed("i ++ ; ", 0, 1, "Syntax error (unsupported construct, use expressions as defined in Ada LRM 4.4:1)"),
       {}},
      {"then x = 1;", {}, {}, composed("then x = 1 ; ", 0, 1, "Expected a command or variable assignment."), {}},
      {"x = ", {}, {}, composed("x = ", 4, 1, "End of code unexpected."), {}},
      {"x = 12.5.3;", {}, {}, composed("x = 12.500000.3 ; ", 13, 1, "Expected ';' to terminate statement."), {}},
      {"x = \"a\";", {}, {}, composed("x = \"a\" ; ", 4, 1, "Error at primary."), {}},
      {"if 1 { x = 1;", {}, {}, composed("if 1 { x = 1 ; ", 15, 1, "Expected '}' to match '{' at line 1."),
       {{"x", 'i', 1}}},
      {" \t\n\r\n  ", {}, {}, done, {}},
      {"", {}, {}, done, {}},

      // Expressions.
      {"x = 1.5; y = x * 2.0; z = y2 + 1;", {}, {}, done, {{"x", 'f', 1.5}, {"y", 'f', 3.0}, {"z", 'i', 1}, {"y2", 'i', 0}}},
      {"a = 7 % 3 * 2; b = -7 / 2; c = (0 - 7) % 2; d = -7 % 2; e = 2 xor 1; f = 1 xor 1; g = 1 xor 0 xor 0;", {}, {}, done,
       {{"a", 'i', 2}, {"b", 'i', -3}, {"c", 'i', -1}, {"d", 'i', -1}, {"e", 'i', 1}, {"f", 'i', 0},
        {"g", 'i', 1}}},
      {"a = 5 & 3 | 8 ^ 1; b = !0; c = !7; d = 1 < 2; e = 2.5 >= 2.5; f = 1 and 2 && 3; g = 0 or 0 || 4;", {}, {},
       done, {{"a", 'i', 8}, {"b", 'i', 1}, {"c", 'i', 0}, {"d", 'i', 1}, {"e", 'i', 1}, {"f", 'i', 1}, {"g", 'i', 1}}},
      {"a = 1 / 0;", {}, {}, composed("a = 1 / 0 ; ", 10, 1, "Integer division by zero."), {}},
      {"a = 1 % 0;", {}, {}, composed("a = 1 % 0 ; ", 10, 1, "Integer remainder by zero."), {}},
      {"a = 1.0 / 0.000001;", {}, {}, composed("a = 1.000000 / 0.000001 ; ", 24, 1, "Float division by zero."), {}},
      {"a = 1.0 / 0.0001; b = -2.5;", {}, {}, done, {{"a", 'f', 10000.0}, {"b", 'f', -2.5}}},
      {"a = (0 - 2147483647 - 1) / (0 - 1); b = (0 - 2147483647 - 1) % (0 - 1); c = 2147483647 + 1; d = -a;", {},
       {}, done, {{"a", 'i', -2147483648.0}, {"b", 'i', 0}, {"c", 'i', -2147483648.0}, {"d", 'i', -2147483648.0}}},
      {"a = 1 and 0 or 1;", {}, {}, composed("a = 1 and 0 or 1 ; ", 12, 1, "Expected ';' to terminate statement."), {}},
      {"a = 1 < 2 < 3;", {}, {}, composed("a = 1 < 2 < 3 ; ", 10, 1, "Expected ';' to terminate statement."), {}},
      {"a = 1 + 1.0;", {}, {},
       composed("a = 1 + 1.000000 ; ", 17, 1, "Expected to perform operation 'addition' on two Integers or Floats."),
       {}},
      {"a = 1.5 % 1.0;", {}, {},
       composed("a = 1.500000 % 1.000000 ; ", 24, 1, "Expected to perform operation 'remainder' on two Integers."), {}},
      {"a = 1.0 and 1.0;", {}, {},
       composed("a = 1.000000 and 1.000000 ; ", 26, 1, "Expected to perform operation 'logical and' on two integers."),
       {}},
      {"a = !1.0;", {}, {},
       composed("a = ! 1.000000 ; ", 15, 1, "Expected to perform unary operation 'logical not' on an Integer."), {}},
      {"x = 1; x = 2.0;", {}, {},
       composed("x = 1 ; x = 2.000000 ; ", 21, 1, "Variable has a different type than results being assigned to it."),
       {{"x", 'i', 1}}},

      // If.
      {"if (a == 1) b = 2; else b = 3; if (a == 0) c = 2; else c = 3;", {}, {}, done,
       {{"b", 'i', 3}, {"c", 'i', 2}}},
      {"if a b = 2;", {}, {}, done, {{"a", 'i', 0}, {"b", '-'}}},
      {"if 1.0 x = 1; else y = 1;", {}, {}, done, {{"x", '-'}, {"y", 'i', 1}}},
      {"if 1 { x = 1; } else if 1 { y = 2; } else { z = 3; }", {}, {},
       composed("if 1 { x = 1 ; } else if 1 { y = 2 ; } else { z = 3 ; } ", 37, 1,
                "Expected a command or variable assignment."),
       {{"x", 'i', 1}, {"y", '-'}, {"z", '-'}}},
      {"if 0 { x = \"};\"; } y = 1;", {}, {}, done, {{"x", '-'}, {"y", 'i', 1}}},

      // Method calls.
      {"ScriptWindow.print(1+2);", {}, {},
       composed("ScriptWindow.print ( 1 + 2 ) ; ", 23, 1,
                "Expected ',' to separate arguments or ')' to end argument list."),
       {}},
      {"ScriptWindow.print((1+2)); ScriptWindow.print(Math.max(3, 5)); ScriptWindow.print(Math.abs(-4));", {},
       {"3", "5", "4"}, done, {}},
      {"ScriptWindow.print(\"a b\"); ScriptWindow.printVersion(); ScriptWindow.printAppend(\"x\",);", {},
       {"a b", "1.0a", "1.0ax"}, done, {}},
      {"Math.rand();", {}, {}, composed("Math.rand ( ) ; ", 14, 1, "Expected '.' for method call on result."), {}},
      {"n = Math.rand(); m = math.rand(); x = Math.sqrt(2.0); y = Math.min(2.0, -1.5); z = Math.abs(-2147483647 - 1);",
       {}, {}, done,
       {{"n", 'i', 16838}, {"m", 'i', 5758}, {"x", 'f', 1.41421356}, {"y", 'f', -1.5}, {"z", 'i', -2147483648.0}}},
      {"x = Math.sqrt(2);", {}, {}, composed("x = Math.sqrt ( 2 ) ; ", 20, 1, "Arguments do not match any for 'sqrt'."),
       {}},
      {"x = Math.sin(1.0) + Math.atan2(1.0, 0.0) + Math.log10(100.0);", {}, {}, done,
       {{"x", 'f', static_cast<float>(static_cast<float>(std::sin(1.0)) + static_cast<float>(std::atan2(1.0, 0.0))) +
                       2.0f}}},
      {"EditorWindow.zap();", {}, {}, composed("EditorWindow.zap ( ) ; ", 21, 1, "No object matches 'EditorWindow'."),
       {}},
      {"System.zap();", {}, {}, composed("System.zap ( ) ; ", 15, 1, "Method 'zap' is not known by 'System'."), {}},
      {"k = 1; n = k.width();", {}, {}, composed("k = 1 ; n = k.width ( ) ; ", 24, 1, "No object matches 'k'."),
       {{"k", 'i', 1}}},
      {"n = Math.abs(1).width();", {}, {},
       composed("n = Math.abs ( 1 ).width ( ) ; ", 29, 1, "No object matches '1'."), {}},
      {"x = Math.zap();", {}, {}, composed("x = Math.zap ( ) ; ", 17, 1, "Method 'zap' is not known by 'Math'."), {}},
      {"x = ScriptWindow.print(1);", {}, {"1"},
       composed("x = ScriptWindow.print ( 1 ) ; ", 29, 1, "Expected a return value to use as argument."), {}},
      {"ScriptWindow.print(1) . x;", {}, {"1"},
       composed("ScriptWindow.print ( 1 ).x ; ", 24, 1, "Expected ';' to terminate statement."), {}},
      {"ScriptWindow.print(1;", {}, {},
       composed("ScriptWindow.print ( 1 ; ", 23, 1, "Expected ',' to separate arguments or ')' to end argument list."),
       {}},
      {"ScriptWindow.print(", {}, {}, composed("ScriptWindow.print ( ", 21, 1, "Expected ')' to end argument list."), {}},
      {"ScriptWindow.3;", {}, {}, composed("ScriptWindow.3 ; ", 13, 1, "Expected method name."), {}},
      {"ScriptWindow.print;", {}, {}, composed("ScriptWindow.print ; ", 19, 1, "Expected '(' to start argument list."),
       {}},
      {"ScriptWindow.help();", {}, {}, composed("ScriptWindow.help ( ) ; ", 22, 1, scriptWindowHelp.substr(2)), {}},
      {"Math.help();", {}, {}, composed("Math.help ( ) ; ", 14, 1, unableToHelp), {}},
      {"x.help();", {}, {}, composed("x.help ( ) ; ", 11, 1, unableToHelp), {}},
      {"EditorWindow.help(1);", {}, {}, composed("EditorWindow.help ( 1 ) ; ", 24, 1, unableToHelp), {}},

      // The status line.
      {"ScriptWindow.percent(150); ScriptWindow.percent(-5); ScriptWindow.percent(1, 3); ScriptWindow.percent(2, 3); "
       "ScriptWindow.percent(5, 0); ScriptWindow.percent(-5, 0); ScriptWindow.percent(0, 0); "
       "ScriptWindow.percent(7, 2, 12);",
       {}, {"100%", "0%", "33%", "67%", "100%", "0%", "100%", "50%"}, done, {}},
      {"ScriptWindow.print(\"" + a250 + "\"); ScriptWindow.printAppend(\"bcdefghijk\"); ScriptWindow.printAppend(7);",
       {}, {a250, a250 + "bcdef", a250 + "bcdef"}, done, {}},
      {"ScriptWindow.print(-12); ScriptWindow.printAppend(-3);", {}, {"-12", "-12-3"}, done, {}},

      // New and delete, with no window anywhere.
      {"new EditorWindow;", {}, {}, composed("new EditorWindow ; ", 17, 1, "Windows cannot be opened here."), {}},
      {"w = new EditorWindow;", {}, {}, composed("w = new EditorWindow ; ", 21, 1, "Windows cannot be opened here."),
       {{"w", '-'}}},
      {"new BrightnessWindow;", {}, {},
       composed("new BrightnessWindow ; ", 4, 1, "Unknown class name. (ie. not EditorWindow, ...)"), {}},
      {"new 3;", {}, {}, composed("new 3 ; ", 4, 1, "Expected class name. (ie. EditorWindow, ...)"), {}},
      {"delete EditorWindow;", {}, {}, composed("delete EditorWindow ; ", 20, 1, "No matching object found."), {}},
      {"delete;", {}, {},
       composed("delete ; ", 7, 1, "Expected class name (ie. EditorWindow, ...) or object name."), {}},

      // Limits, at their bound and one past it.
      {"ScriptWindow.print(\"" + s511 + "\");", {}, {s511}, done, {}},
      {"ScriptWindow.print(\"" + s512 + "\");", {}, {},
       composed("ScriptWindow.print ( \"" + s511 + "\" ) ; ", 21, 1, "Token longer than 511 characters."), {}},
      {id511 + " = 1;", {}, {}, done, {{id511, 'i', 1}}},
      {id512 + " = 1;", {}, {}, composed(id512.substr(0, 511) + " = 1 ; ", 0, 1, "Token longer than 511 characters."),
       {}},
      {"x = 2147483647;", {}, {}, done, {{"x", 'i', 2147483647.0}}},
      {"x = 1;\nx = 2147483648;", {}, {}, composed("x = 2147483648 ; ", 4, 2, "Integer literal out of range."),
       {{"x", '-'}}},
      {"x=1;" + blanks, {}, {}, done, {{"x", 'i', 1}}},
      {"x=1;" + blanks + " ", {}, {},
       composed("x = 1 ; ", 8, 1, "Script too long (more than 100,000 tokens and blanks)."), {{"x", '-'}}},
      {std::string(100001, ' '), {}, {},
       composed("", 0, 0, "Script too long (more than 100,000 tokens and blanks)."), {}},
      {"x = Math.max(" + args63 + ");", {}, {}, composed(line63 + ") ; ", line63.size() + 2, 1,
                                                          "Arguments do not match any for 'max'."), {}},
      {"x = Math.max(" + args64 + ");", {}, {},
       composed(line64 + ") ; ", caret64, 1, "Too many arguments (at most 63)."), {}},
      {manyTerms + ";", {}, {}, done, {{"x", 'i', 1500}}},
      {manyVariables, {}, {}, done, {{"v0", 'i', 0}, {"v1023", 'i', 1023}, {"v1499", 'i', 1499}}},
      {"x = " + open256 + "1" + close256 + ";", {}, {}, done, {{"x", 'i', 1}}},
      {"x = (" + open256 + "1" + close256 + ");", {}, {}, composed([&] {
         // Re-spaced form of the source with 257 pairs. Each parenthesis takes two columns after
         // the four of "x = ", so the caret at 4 + 2 * 256 = 516 is under the 257th opening one,
         // the first past the limit.
         std::string l = "x = ";
         for (int i = 0; i < 257; ++i) l += "( ";
         l += "1 ";
         for (int i = 0; i < 257; ++i) l += ") ";
         // The last token is followed by a blank as well; without it the expected line would be
         // one character short.
         return l + "; ";
       }(), 4 + 2 * 256, 1, "Nesting too deep (more than 256 levels)."), {}},
      {ifs256 + "x = 1;", {}, {}, done, {{"x", 'i', 1}}},
      {fors256 + "x = 1;", {}, {}, composed(fors256 + "x = 1 ; ", 6 * 256 + 8, 1, "Error at primary."),
       {{"x", 'i', 1}}},
      {fors257 + "x = 1;", {}, {},
       composed(fors257 + "x = 1 ; ", 6 * 257, 1, "Nesting too deep (more than 256 levels)."), {{"x", '-'}}},
      {ifs257 + "x = 1;", {}, {},
       composed(ifs257 + "x = 1 ; ", 5 * 257, 1, "Nesting too deep (more than 256 levels)."), {{"x", '-'}}},
  };
}

}  // namespace k5test
