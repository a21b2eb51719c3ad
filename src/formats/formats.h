#pragma once
// The reader and writer entries of every format.

#include <string>

#include "image/records.h"

namespace k5 {

const char* bmp_import_main(const std::string& path, AsyncLoadData& record);
const char* bmp_export_main(const std::string& path, AsyncSaveData& record);

const char* fits_import_main(const std::string& path, AsyncLoadData& record);
const char* iff_import_main(const std::string& path, AsyncLoadData& record);
const char* degas_import_main(const std::string& path, AsyncLoadData& record);
const char* neo_import_main(const std::string& path, AsyncLoadData& record);
const char* tiny_import_main(const std::string& path, AsyncLoadData& record);
const char* pm_import_main(const std::string& path, AsyncLoadData& record);
const char* xwd_import_main(const std::string& path, AsyncLoadData& record);
// Their decoders, over the file bytes in record.buffer (the fuzz targets call them directly).
const char* DecodeFITS(AsyncLoadData& record);
const char* DecodeIFF(AsyncLoadData& record);
const char* DecodeDEGAS(AsyncLoadData& record);
const char* DecodeNEO(AsyncLoadData& record);
const char* DecodeTiny(AsyncLoadData& record);
const char* DecodePM(AsyncLoadData& record);
const char* DecodeXWD(AsyncLoadData& record);

}  // namespace k5
