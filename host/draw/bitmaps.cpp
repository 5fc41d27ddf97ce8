#include "draw/bitmaps.h"

#include <fstream>
#include <iterator>

#include "runtime/panel.h"
#include "draw/resource_script.h"
#include "gau/pe_image.h"

namespace panelhost {

const Bitmap* BitmapSet::find(std::uint32_t id) const {
  auto it = bitmaps_.find(id);
  return it == bitmaps_.end() ? nullptr : &it->second;
}

void BitmapSet::add(std::uint32_t id, Bitmap bitmap) { bitmaps_[id] = std::move(bitmap); }

std::vector<std::uint32_t> BitmapSet::ids() const {
  std::vector<std::uint32_t> out;
  for (const auto& [id, bitmap] : bitmaps_) out.push_back(id);
  return out;
}

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

BitmapSet load_bitmaps_from_rc(const std::filesystem::path& script) {
  std::map<std::uint32_t, std::string> listed;
  try {
    listed = read_resource_script(script);
  } catch (const HostError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw HostError(e.what());
  }
  BitmapSet set;
  set.origin = script.string();
  for (const auto& [id, name] : listed) {
    const auto file = script.parent_path() / name;
    std::string error;
    auto bitmap = decode_bmp_file(read_file(file), error);
    if (!bitmap) throw HostError(file.string() + ": " + error);
    set.add(id, std::move(*bitmap));
  }
  return set;
}

BitmapSet find_module_bitmaps(const std::filesystem::path& module_path) {
  if (module_path.extension() == ".gau") return load_bitmaps_from_gau(module_path);
  auto gau = module_path;
  gau.replace_extension(".gau");
  if (std::filesystem::is_regular_file(gau)) return load_bitmaps_from_gau(gau);
  auto rc = module_path;
  rc.replace_extension(".rc");
  if (std::filesystem::is_regular_file(rc)) return load_bitmaps_from_rc(rc);
  throw HostError("no artwork for " + module_path.string() + ": neither " + gau.filename().string() + " nor " +
                  rc.filename().string() + " beside it");
}

BitmapSet bitmaps_from_image(const PeImage& image) {
  BitmapSet set;
  set.origin = image.label();
  for (const PeResource& resource : image.resources()) {
    if (resource.type.named || resource.type.id != RESOURCE_TYPE_BITMAP || resource.name.named) continue;
    // One picture per number: of several languages the first in the tree.
    if (set.find(resource.name.id) != nullptr) continue;
    const std::string what = "bitmap " + hex32(resource.name.id, 4);
    std::string error;
    auto bitmap = decode_dib(image.bytes_at(resource.data_rva, resource.size, what), error);
    if (!bitmap) image.fail(what + ": " + error);
    set.add(resource.name.id, std::move(*bitmap));
  }
  return set;
}

BitmapSet load_bitmaps_from_gau(const std::filesystem::path& gau) {
  return bitmaps_from_image(PeImage::read_file(gau));
}

}  // namespace panelhost
