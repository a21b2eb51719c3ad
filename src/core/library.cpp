#include "core/library.h"

#include <algorithm>
#include <cstring>

namespace k5 {

library* _library = nullptr;

const char* chunkErrorText(ChunkError error) {
  switch (error) {
    case ChunkError::None: return "";
    case ChunkError::EndOfFile: return "Record cut short";
    case ChunkError::BadLength: return "Record length beyond the end of the file";
    case ChunkError::UnknownKind: return "Unknown record chunk";
    case ChunkError::WriteFailed: return "Record could not be written";
  }
  return "";
}

library::library() = default;
library::~library() {
  if (_library == this) _library = nullptr;
}

void library::add(const std::string& className, void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.object == object) return;
  entries_.push_front(Entry{className.substr(0, kMaxClassName), {}, object, 0, nextSerial_++});
}

void library::remove(void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == object; });
  if (it != entries_.end()) entries_.erase(it);
}

std::vector<void*> library::items(const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<void*> out;
  for (const auto& e : entries_)
    if (e.className == className) out.push_back(e.object);
  return out;
}

void* library::itemByClass(const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.className == className) return e.object;
  return nullptr;
}

void* library::itemBySig(std::uint32_t signature) const {
  if (signature == 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.signature == signature) return e.object;
  return nullptr;
}

void* library::itemByName(const std::string& className, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if ((className.empty() || e.className == className) && e.objectName == name) return e.object;
  return nullptr;
}

void library::setItemSig(void* object, std::uint32_t signature) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_)
    if (e.object == object) {
      e.signature = signature;
      return;
    }
}

void library::setItemName(void* object, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_)
    if (e.object == object) {
      e.objectName = name.substr(0, kMaxObjectName);
      return;
    }
}

std::string library::itemName(void* object) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.object == object) return e.objectName;
  return {};
}

void library::clearSignatures() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_) e.signature = 0;
}

std::uint32_t library::serialOf(const void* object) const {
  if (!object) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.object == object) return e.serial;
  return 0;
}

bool library::contains(const void* object) const { return serialOf(object) != 0; }

std::vector<library::Item> library::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Item> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(Item{e.className, e.objectName, e.object});
  return out;
}

namespace {

bool put32(std::FILE* f, std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool get32(std::FILE* f, std::uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool putBlock(std::FILE* f, const void* data, std::uint32_t size) {
  return put32(f, size) && (size == 0 || std::fwrite(data, 1, size, f) == size);
}

// Reads a value of the given length without trusting it: the buffer grows only with bytes that the
// file really holds, so a lying length cannot make the reader allocate gigabytes.
bool readValue(std::FILE* f, std::uint32_t length, std::string& out) {
  out.clear();
  char buffer[1 << 16];
  while (out.size() < length) {
    std::size_t want = std::min<std::size_t>(sizeof buffer, length - out.size());
    std::size_t got = std::fread(buffer, 1, want, f);
    out.append(buffer, got);
    if (got < want) return false;
  }
  return true;
}

}  // namespace

std::string peekRecordKind(std::FILE* f) {
  long at = std::ftell(f);
  if (at < 0) return {};
  char head[12];
  std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fseek(f, at, SEEK_SET);
  if (got != sizeof head) return {};
  return std::string(head + 8, 4);
}

ChunkError library::saveData(std::FILE* f, LibraryDiskData* rows) const {
  for (LibraryDiskData* row = rows; row->tag; ++row) {
    if (std::fwrite(row->tag, 1, 4, f) != 4) return ChunkError::WriteFailed;
    bool ok = true;
    switch (row->tag[3]) {
      case 'l': ok = put32(f, static_cast<std::uint32_t>(*static_cast<std::int32_t*>(row->data))); break;
      case 'k': ok = put32(f, serialOf(*static_cast<void**>(row->data))); break;
      case 'p': ok = putBlock(f, row->data, row->length); break;
      case 'a': {
        auto* v = static_cast<std::vector<std::uint8_t>*>(row->data);
        ok = putBlock(f, v->data(), static_cast<std::uint32_t>(v->size()));
        break;
      }
      case 's': {
        auto* s = static_cast<std::string*>(row->data);
        ok = putBlock(f, s->data(), static_cast<std::uint32_t>(s->size()));
        break;
      }
      case 'x': ok = putBlock(f, row->data, 4); break;
      default: ok = false;
    }
    if (!ok) return ChunkError::WriteFailed;
  }
  return std::fflush(f) == 0 ? ChunkError::None : ChunkError::WriteFailed;
}

ChunkError library::loadData(std::FILE* f, LibraryDiskData* rows) const {
  for (LibraryDiskData* row = rows; row->tag; ++row) {
    row->found = false;
    if (row->tag[3] == 'a') {
      static_cast<std::vector<std::uint8_t>*>(row->data)->clear();
      row->length = 0;
    }
  }
  std::string value;
  for (;;) {
    char tag[4];
    if (std::fread(tag, 1, 4, f) != 4) return ChunkError::EndOfFile;
    std::uint32_t length = 0;
    switch (tag[3]) {
      case 'l':
      case 'k': {
        std::uint32_t v;
        if (!get32(f, v)) return ChunkError::EndOfFile;
        value.assign(reinterpret_cast<const char*>(&v), 4);
        length = 4;
        break;
      }
      case 'p':
      case 'x':
      case 's':
      case 'a':
        if (!get32(f, length)) return ChunkError::EndOfFile;
        if (!readValue(f, length, value)) return ChunkError::BadLength;
        break;
      default: return ChunkError::UnknownKind;
    }
    LibraryDiskData* row = rows;
    while (row->tag && std::memcmp(row->tag, tag, 4) != 0) ++row;
    if (row->tag) {
      row->found = true;
      row->length = length;
      switch (tag[3]) {
        case 'l': {
          std::uint32_t v;
          std::memcpy(&v, value.data(), 4);
          *static_cast<std::int32_t*>(row->data) = static_cast<std::int32_t>(v);
          break;
        }
        case 'k': {
          std::uint32_t v;
          std::memcpy(&v, value.data(), 4);
          *static_cast<void**>(row->data) = itemBySig(v);
          break;
        }
        case 'p':
          if (!value.empty()) std::memcpy(row->data, value.data(), std::min<std::size_t>(value.size(), row->capacity));
          break;
        case 'a': {
          auto* v = static_cast<std::vector<std::uint8_t>*>(row->data);
          v->assign(value.begin(), value.end());
          break;
        }
        case 's': {
          auto* s = static_cast<std::string*>(row->data);
          *s = row->capacity ? value.substr(0, row->capacity) : value;
          s->resize(std::min(s->size(), s->find('\0')));
          break;
        }
        case 'x': break;
      }
    }
    if (std::memcmp(tag, "ENDx", 4) == 0) return ChunkError::None;
  }
}

}  // namespace k5
