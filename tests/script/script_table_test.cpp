// The script language by example: each row is a script, the loop setting it runs with, the status
// texts it prints, "done" or the composed error, and the variables it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "script_support.h"
#include "script_table.h"

using k5test::composed;
using k5test::runScript;
using k5test::ScriptRow;

TEST(ScriptTable, EveryRowPrintsAndEndsAsWritten) {
  for (const ScriptRow& row : k5test::scriptRows()) {
    SCOPED_TRACE(row.source.size() > 200 ? row.source.substr(0, 200) + "..." : row.source);
    k5test::Outcome out = runScript(row.source, row.maxLoop);
    EXPECT_EQ(out.status, row.status);
    EXPECT_EQ(out.result, row.result);
    for (const k5test::Expected& v : row.variables) {
      k5::ZazToken* var = out.program->findVariable(v.name);
      if (v.kind == '-') {
        EXPECT_EQ(var, nullptr) << v.name;
        continue;
      }
      ASSERT_NE(var, nullptr) << v.name;
      if (v.kind == 'i') {
        EXPECT_EQ(var->kind, k5::TokenKind::Integer) << v.name;
        EXPECT_EQ(var->intValue, static_cast<std::int32_t>(v.value)) << v.name;
      } else {
        EXPECT_EQ(var->kind, k5::TokenKind::Real) << v.name;
        EXPECT_FLOAT_EQ(var->floatValue, static_cast<float>(v.value)) << v.name;
      }
    }
  }
}

TEST(ScriptTable, AnEmptyBodyFreesItsTemporariesEveryPass) {
  // No statement runs in an empty body, so only the pass frees the condition's temporaries.
  k5test::Outcome out = runScript("i = 0; while (i < 5) { }", 600);
  EXPECT_NE(out.result.find("Loop terminated for safety reasons."), std::string::npos);
  EXPECT_LE(out.program->looseCount(), 4u);
}
