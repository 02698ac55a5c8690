#include "sim/plu_store.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "codec/bcd.hpp"
#include "codec/block_read_layout.hpp"
#include "codec/json_reader.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/text_fields.hpp"
#include "sim/dispatcher.hpp"
#include "sim/file_text.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {

using namespace pluwire;
using hotkeywire::KeyBytes;
using hotkeywire::KeysPerPage;

int32_t NumberOf(std::span<const uint8_t> record) { return Bcd3ToInt(record.subspan(NumberOffset, BcdSize(NumberDigits))); }

}  // namespace

bool PluStore::Write(std::span<const uint8_t> payload) {
    const std::size_t count = std::min(payload.size() / RecordSize, RecordsPerBlock);
    std::array<int32_t, RecordsPerBlock> added{};  // new PLU numbers of this cluster, once each
    std::size_t addedCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t number = NumberOf(payload.subspan(i * RecordSize, RecordSize));
        const auto end = added.begin() + static_cast<std::ptrdiff_t>(addedCount);
        if (number != 0 && !places.contains(number) && std::find(added.begin(), end, number) == end)
            added[addedCount++] = number;
    }
    if (records.size() + addedCount > Capacity) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = payload.subspan(i * RecordSize, RecordSize);
        const int32_t number = NumberOf(record);
        if (number == 0) continue;
        WireRecord copy{};
        std::copy(record.begin(), record.end(), copy.begin());
        if (const auto held = places.find(number); held != places.end()) {
            records[held->second] = copy;
        } else {
            Append(copy);
        }
    }
    return true;
}

// The position is taken before push_back, while records.size() is still the index the new record
// will get. emplace leaves an existing entry alone, so a repeated number keeps pointing at its
// first record.
void PluStore::Append(const WireRecord& record) {
    places.emplace(NumberOf(record), records.size());
    records.push_back(record);
}

PluStore::Block PluStore::ReadBlock(int32_t block) const {
    Block out;
    out.fill(EmptySlotMark);
    for (std::size_t slot = 0; slot < RecordsPerBlock; ++slot) {
        const std::size_t index = static_cast<std::size_t>(block) * RecordsPerBlock + slot;
        if (block >= 0 && index < records.size()) {
            std::copy(records[index].begin(), records[index].end(),
                      out.begin() + static_cast<std::ptrdiff_t>(slot * RecordSize));
        }
    }
    return out;
}

std::optional<std::string> PluStore::LoadJson(const std::string& path) {
    std::string error;
    const auto text = ReadFileAsScaleText(path, error);
    if (!text) return error;
    JsonObjectArray document;
    if (document.Parse(*text) != JsonReadStatus::Ok) return path + " is no JSON array of objects";
    for (std::size_t i = 0; i < document.Size(); ++i) {
        const JsonObject o = document.Element(i);
        WireRecord r{};
        WriteSpaceFilled(std::span(r).subspan(NameOffset, NameSize), o.GetText("Name"));
        const auto number = static_cast<int32_t>(o.GetInteger("LFCode"));
        IntToBcd(number, NumberDigits, std::span(r).subspan(NumberOffset, BcdSize(NumberDigits)));
        IntToBcd(static_cast<int32_t>(o.GetInteger("Deptment")), DepartmentDigits,
                 std::span(r).subspan(DepartmentOffset, BcdSize(DepartmentDigits)));
        IntToBcd(static_cast<int32_t>(o.GetInteger("UnitPrice")), PriceDigits,
                 std::span(r).subspan(PriceOffset, BcdSize(PriceDigits)));
        r[UnitOffset] = static_cast<uint8_t>(o.GetInteger("WeightUnit") & UnitMask);
        IntToBcd(static_cast<int32_t>(o.GetInteger("Tare")), WeightDigits,
                 std::span(r).subspan(TareOffset, BcdSize(WeightDigits)));
        DigitsToBcd(o.GetText("Code"), CodeDigits, std::span(r).subspan(CodeOffset, BcdSize(CodeDigits)));
        if (!Write(r)) return "more PLUs than the memory holds";
        const int64_t key = o.GetInteger("HotKey");
        if (key >= 1 && key <= static_cast<int64_t>(HotkeyPages * KeysPerPage)) {
            const auto position = static_cast<std::size_t>(key - 1);
            Block& page = hotkeyPages[position / KeysPerPage];
            IntToBcd(number, hotkeywire::KeyDigits, std::span(page).subspan(position % KeysPerPage * KeyBytes, KeyBytes));
        }
    }
    return std::nullopt;
}

void RegisterPluHandlers(Dispatcher& d) {
    d.On(protocol::CmdPluCluster, protocol::ArgPluCluster, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        return s.memory.plus.Write(r.payload) ? Reply::Acknowledge() : Reply::Refusal();
    });
    d.On(protocol::CmdMemory, protocol::ArgMemoryClear, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        const auto& mark = protocol::PluClearPayload;
        // The size test comes first because std::equal would otherwise read past a short payload.
        if (r.payload.size() < mark.size() || !std::equal(mark.begin(), mark.end(), r.payload.begin())) {
            return std::nullopt;  // another memory's clear
        }
        s.memory.plus.Clear();
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdHotkeyPage, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        // The argument is a block number: 1017 gives page 1. The range test below also keeps
        // HotkeyPage from throwing, as it uses at().
        const int32_t page = r.argument - PluStore::FirstHotkeyBlock;
        if (page >= 0 && page < static_cast<int32_t>(PluStore::HotkeyPages) && r.payload.size() >= PayloadSize) {
            PluStore::Block& stored = s.memory.plus.HotkeyPage(static_cast<std::size_t>(page));
            std::copy_n(r.payload.begin(), PayloadSize, stored.begin());
        }
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdMemory, protocol::ArgBlockRead, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < blockread::RequestSize) return std::nullopt;
        const int32_t block = blockread::BlockOf(r.payload);
        const uint8_t area = blockread::AreaOf(r.payload);
        // No range test is needed here, since ReadBlock fills whatever lies outside the records
        // with the empty mark.
        if (area == PluArea) return Reply::WithPayload(r, s.memory.plus.ReadBlock(block));
        const int32_t page = block - PluStore::FirstHotkeyBlock;
        if (area == hotkeywire::Area && page >= 0 && page < static_cast<int32_t>(PluStore::HotkeyPages)) {
            return Reply::WithPayload(r, s.memory.plus.HotkeyPage(static_cast<std::size_t>(page)));
        }
        // Requests for other areas get no reply from this handler, which leaves them to the other
        // stores or the default block.
        return std::nullopt;
    });
}

}  // namespace kalto::sim
