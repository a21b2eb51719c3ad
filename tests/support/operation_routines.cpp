// Test programs that run operations start, as the program and k5img do, with every routine
// installed; a test that puts a stand-in of its own in place calls installOperationRoutines() again
// when it is done.
#include <gtest/gtest.h>

#include "operations/routines.h"

namespace {

class OperationRoutines : public ::testing::Environment {
 public:
  void SetUp() override { k5::installOperationRoutines(); }
};

const ::testing::Environment* const kInstalled = ::testing::AddGlobalTestEnvironment(new OperationRoutines);

}  // namespace
