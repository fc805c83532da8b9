#include "tools/host/config/packed_modules.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace host {

namespace {

// Little more than memcpy: fixed-size numbers in the machine's own order;
// counts, lengths and a definition's numbers as variable-length counts of
// seven bits a byte, low group first. Most of a module's values are a few
// bytes long, so that a fixed 32-bit length would make up half of a block
// and the blocks of a compact plant more than its file.
class Packer {
  public:
    explicit Packer(std::string* out) : out_(out) {}

    template <class Number>
    void Put(Number value) {
        out_->append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutCount(uint32_t count) {
        char groups[5];
        size_t used = 0;
        while (count >= 0x80u) {
            groups[used++] = static_cast<char>((count & 0x7Fu) | 0x80u);
            count >>= 7;
        }
        groups[used++] = static_cast<char>(count);
        out_->append(groups, used);
    }
    // A signed number with its sign in the lowest bit, so that small
    // negative numbers stay short too.
    void PutSigned(int32_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        PutCount((bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
    }
    void Put(const void* data, size_t size) {
        PutCount(static_cast<uint32_t>(size));
        if (size != 0) out_->append(static_cast<const char*>(data), size);
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    void Put(const Bytes& bytes) { Put(bytes.data(), bytes.size()); }
    // A value that may be absent: 0 when it is, else its length plus one.
    void PutOptional(const std::optional<Bytes>& bytes) {
        if (!bytes) {
            PutCount(0);
            return;
        }
        PutCount(static_cast<uint32_t>(bytes->size()) + 1);
        if (!bytes->empty())
            out_->append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }

    void Unit(const UnitConfig& unit) {
        Put(unit.name);
        Put(unit.comment);
        const uint8_t present = (unit.position ? 1 : 0) | (unit.location ? 2 : 0) |
                                (unit.unitData ? 4 : 0) | (unit.compiledData ? 8 : 0);
        Put(present);
        if (unit.position) Put(*unit.position);
        if (unit.location) out_->append(reinterpret_cast<const char*>(unit.location->data()), 16);
        Put(unit.kind0);
        Put(unit.kind1);
        PutCount(static_cast<uint32_t>(unit.definitions.size()));
        for (const DefinitionConfig& definition : unit.definitions) {
            Put(definition.comment);
            PutSigned(definition.index);
            PutSigned(definition.kind);
            PutCount(definition.number);
            Put(definition.bytes);
        }
        PutCount(static_cast<uint32_t>(unit.parameters.size()));
        for (const std::optional<Bytes>& parameter : unit.parameters) PutOptional(parameter);
        if (unit.unitData) Put(unit.unitData->data(), unit.unitData->size() * sizeof(uint32_t));
        if (unit.compiledData) Put(*unit.compiledData);
        PutCount(static_cast<uint32_t>(unit.children.size()));
        for (const UnitConfig& child : unit.children) Unit(child);
    }

    // What the passes left of the unit id and its units in tree: depth first,
    // as the tree got them and as Unpacker::AllResults walks them.
    void Results(const unittree::UnitTree& tree, UnitId id) {
        const unittree::Unit& unit = tree.at(id);
        Put(unit.status[0]);
        Put(unit.status[1]);
        Put(static_cast<uint8_t>((unit.unitData ? 1 : 0) | (unit.compiledData ? 2 : 0)));
        if (unit.unitData) Put(unit.unitData->data(), unit.unitData->size() * sizeof(uint32_t));
        if (unit.compiledData) Put(*unit.compiledData);
        for (const UnitId child : unit.children) Results(tree, child);
    }

  private:
    std::string* out_;
};

class Unpacker {
  public:
    explicit Unpacker(const char* at) : at_(at) {}

    template <class Number>
    Number Get() {
        Number value;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    uint32_t GetCount() {
        // Nearly every count is below 128: one byte, one test.
        uint8_t group = static_cast<uint8_t>(*at_++);
        if (group < 0x80u) return group;
        uint32_t count = group & 0x7Fu;
        unsigned shift = 7;
        do {
            group = static_cast<uint8_t>(*at_++);
            count |= static_cast<uint32_t>(group & 0x7Fu) << shift;
            shift += 7;
        } while ((group & 0x80u) != 0);
        return count;
    }
    int32_t GetSigned() {
        const uint32_t bits = GetCount();
        return static_cast<int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
    }
    // A length-prefixed run of bytes.
    std::pair<const char*, size_t> Run() {
        const size_t size = GetCount();
        const char* data = at_;
        at_ += size;
        return {data, size};
    }
    void Get(std::string* text) {
        const auto [data, size] = Run();
        text->assign(data, size);
    }
    void Get(Bytes* bytes) {
        const auto [data, size] = Run();
        bytes->assign(reinterpret_cast<const uint8_t*>(data),
                      reinterpret_cast<const uint8_t*>(data) + size);
    }

    // Unpacks into unit, which may hold an earlier module: its strings and
    // lists keep their room, so that unpacking modules of one shape one after
    // another into the same unit allocates next to nothing.
    void Unit(UnitConfig* unit) {
        Get(&unit->name);
        Get(&unit->comment);
        const uint8_t present = Get<uint8_t>();
        if (present & 1) {
            unit->position = Get<uint16_t>();
        } else {
            unit->position.reset();
        }
        if (present & 2) {
            if (!unit->location) unit->location.emplace();
            std::memcpy(unit->location->data(), at_, 16);
            at_ += 16;
        } else {
            unit->location.reset();
        }
        unit->kind0 = Get<uint16_t>();
        unit->kind1 = Get<uint16_t>();
        unit->definitions.resize(GetCount());
        for (DefinitionConfig& definition : unit->definitions) {
            Get(&definition.comment);
            definition.index = GetSigned();
            definition.kind = GetSigned();
            definition.number = GetCount();
            Get(&definition.bytes);
        }
        unit->parameters.resize(GetCount());
        for (std::optional<Bytes>& parameter : unit->parameters) GetOptional(&parameter);
        GetOptional(present & 4, &unit->unitData);
        GetOptional(present & 8, &unit->compiledData);
        unit->children.resize(GetCount());
        for (UnitConfig& child : unit->children) Unit(&child);
    }

    // What KeepResults packed of the unit.
    void Results(UnitConfig* unit) {
        unit->kind0 = Get<uint16_t>();
        unit->kind1 = Get<uint16_t>();
        const uint8_t present = Get<uint8_t>();
        GetOptional(present & 1, &unit->unitData);
        GetOptional(present & 2, &unit->compiledData);
    }
    // The same for the unit and all its units.
    void AllResults(UnitConfig* unit) {
        Results(unit);
        for (UnitConfig& child : unit->children) AllResults(&child);
    }

  private:
    template <class Value>
    static Value& Present(std::optional<Value>* value) {
        if (!*value) value->emplace();
        return **value;
    }
    void Get(std::vector<uint32_t>* values) {
        const auto [data, size] = Run();
        values->resize(size / sizeof(uint32_t));
        if (size != 0) std::memcpy(values->data(), data, size);
    }
    // What Packer::PutOptional packed.
    void GetOptional(std::optional<Bytes>* bytes) {
        const uint32_t stored = GetCount();
        if (stored == 0) {
            bytes->reset();
            return;
        }
        const auto* data = reinterpret_cast<const uint8_t*>(at_);
        at_ += stored - 1;
        Present(bytes).assign(data, data + (stored - 1));
    }
    // A list that is there when present says so, and absent otherwise.
    template <class List>
    void GetOptional(bool present, std::optional<List>* list) {
        if (present) {
            Get(&Present(list));
        } else {
            list->reset();
        }
    }

    const char* at_;
};

}  // namespace

void PackedModules::Add(const UnitConfig& module) {
    scratch_.clear();
    Packer(&scratch_).Unit(module);
    // A block of its own size: the scratch keeps the room for the next.
    blocks_.emplace_back(scratch_.data(), scratch_.size());
    results_.emplace_back();
}

void PackedModules::KeepResults(size_t index, const unittree::UnitTree& tree, UnitId module) {
    scratch_.clear();
    Packer(&scratch_).Results(tree, module);
    results_[index].assign(scratch_.data(), scratch_.size());
}

void PackedModules::Unpack(size_t index, UnitConfig* module) const {
    Unpacker(blocks_[index].data()).Unit(module);
    if (!results_[index].empty()) {
        Unpacker(results_[index].data()).AllResults(module);
    }
}

UnitConfig PackedModules::Unpack(size_t index) const {
    UnitConfig module;
    Unpack(index, &module);
    return module;
}

void PackedModules::Take(size_t index, UnitConfig* module) {
    Unpack(index, module);
    std::string().swap(blocks_[index]);
    std::string().swap(results_[index]);
}

UnitConfig PackedModules::Take(size_t index) {
    UnitConfig module;
    Take(index, &module);
    return module;
}

}  // namespace host
