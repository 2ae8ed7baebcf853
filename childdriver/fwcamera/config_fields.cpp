/*
 * Checks the field table at compile time and reads configuration fields from a copy, answering the
 * fallback when version or length rules a field out.
 */
#include "childdriver/fwcamera/config_fields.h"

#include <algorithm>

namespace CV::regmap {

namespace {

// SpecOf uses the enum value as the index, so a misplaced row would silently describe another
// field.
constexpr bool TableIsInIdOrder() {
    for (std::size_t i = 0; i < kConfigFields.size(); ++i) {
        if (static_cast<std::size_t>(kConfigFields[i].id) != i) return false;
    }
    return true;
}
static_assert(TableIsInIdOrder(), "kConfigFields must list the fields in enum order");

constexpr std::uint32_t kHardwareProfileMax = 3;

}  // namespace

// The minimum keeps first() within the span; tableLength_ must stay declared before quadlets_,
// which is initialised from it.
ConfigurationBlock::ConfigurationBlock(std::uint32_t versionQuadlet,
                                       std::span<const std::uint32_t> quadlets)
    : version_(BlockVersion::FromQuadlet(versionQuadlet)),
      tableLength_(CalculateRegisterLength(kConfigurationLengths, versionQuadlet)),
      quadlets_(quadlets.first(std::min<std::size_t>(quadlets.size(), tableLength_))) {}

std::uint32_t ConfigurationBlock::Quadlet(std::uint32_t index) const {
    return index < quadlets_.size() ? quadlets_[index] : 0u;
}

std::uint32_t ConfigurationBlock::Read(ConfigField field) const {
    // Count has no row, so SpecOf would index past the table.
    if (field >= ConfigField::Count) return 0;
    const ConfigFieldSpec& spec = SpecOf(field);
    if (!AtLeast(spec.minMajor, spec.minMinor) || spec.quadlet >= quadlets_.size()) {
        return spec.fallback;
    }
    const std::uint32_t value = spec.bits.Extract(quadlets_[spec.quadlet]);
    if (field == ConfigField::HardwareProfile && value > kHardwareProfileMax) return 0;
    return value;
}

}  // namespace CV::regmap
