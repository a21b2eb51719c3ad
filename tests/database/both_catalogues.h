#pragma once
// The two catalogues a behaviour is checked on side by side: the store on disk and the in-memory one
// the program's tests stand on. A parameterised suite takes kCatalogueMakers.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/catalogue_store.h"
#include "database/memory_catalogue.h"

namespace k5test {

struct CatalogueMaker {
  const char* name;
  std::function<k5::CatalogueParts(const std::string& folder)> make;
};

inline const CatalogueMaker kCatalogueMakers[] = {
    {"store",
     [](const std::string& folder) {
       std::string error;
       auto parts = k5::openCatalogueStore(folder, &error);
       EXPECT_TRUE(parts) << error;
       return parts ? std::move(*parts) : k5::CatalogueParts{};
     }},
    {"memory", [](const std::string&) { return k5::memoryCatalogue(); }},
};

inline std::string catalogueMakerName(const ::testing::TestParamInfo<CatalogueMaker>& info) {
  return info.param.name;
}

}  // namespace k5test
