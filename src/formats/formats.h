#pragma once
// The reader and writer entries of every format.

#include <string>

#include "image/records.h"

namespace k5 {

const char* bmp_import_main(const std::string& path, AsyncLoadData& record);
const char* bmp_export_main(const std::string& path, AsyncSaveData& record);
const char* ljpeg_import_main(const std::string& path, AsyncLoadData& record);
const char* ljpeg_export_main(const std::string& path, AsyncSaveData& record);

}  // namespace k5
