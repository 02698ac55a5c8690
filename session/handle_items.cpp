// Items on a handle: push (clusters of four wire records), pull, clear.
#include <algorithm>
#include <cstring>

#include "records/plu_download.hpp"
#include "records/plu_upload.hpp"
#include "session/pull_delivery.hpp"
#include "session/scale_handle.hpp"
#include "session/shape_items.hpp"

namespace kalto {

// All items are turned into wire records before the first block is sent, so the transfer loop
// deals only with link failures.
int32_t ScaleHandle::ItemsPush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        // A copy, so one set of settings shapes both the items and the blanks throughout the push.
        const Settings settings = session.values.settings;
        const std::vector<ItemWire> items = ReadItems(json, settings, options.codePage);
        const ItemWire blank = BlankItem(settings);
        const auto total = static_cast<int32_t>(items.size());
        std::array<uint8_t, PayloadSize> payload{};
        for (std::size_t first = 0; first < items.size(); first += pluwire::RecordsPerBlock) {
            for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
                // A block is sent whole, so blanks fill the slots after the last item: with 5
                // items the second block holds item 5 and three blanks. The payload buffer is
                // reused, and without the blanks those slots would send items 2 to 4 again.
                const ItemWire& w = first + slot < items.size() ? items[first + slot] : blank;
                std::copy(w.begin(), w.end(), payload.begin() + static_cast<std::ptrdiff_t>(slot * pluwire::RecordSize));
            }
            if (TransferPluWireRecords(l, payload.data(), static_cast<int32_t>(payload.size())) != 0) {
                const std::string where = "items push, item " + std::to_string(first + 1);
                // Taken before anything else uses the link, since the memory check further down
                // talks to the scale again.
                const bool refused = l.LastOutcome() == Outcome::Refused;
                const int32_t failed = ExchangeFailure(l, where);
                // A refusal of a full memory says so: the host clears it or pushes fewer.
                if (refused && !CallEnding() && PluMemoryFull(l)) {
                    // first is the index of the failed block's first item and so also the number
                    // of items in the blocks before it: at first = 8 the text names item 9 and
                    // reports 8 written.
                    return Failure(KALTO_ERR_MEMORY_FULL, where + ": the scale's item memory is full (" +
                                                              std::to_string(pluwire::MaxBlocks * pluwire::RecordsPerBlock) +
                                                              " items); " + std::to_string(first) + " written");
                }
                return failed;
            }
            // Limited to the item count so that blanks are not counted: 5 items report 4, then 5,
            // not 8.
            const auto done = static_cast<int32_t>(std::min(items.size(), first + pluwire::RecordsPerBlock));
            Progress(done, total);
        }
        return total;
    });
}

int32_t ScaleHandle::ItemsPull(KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const Settings settings = session.values.settings;
        PullDelivery delivery(*this, l, callback, user);
        RecordWriter json;
        const int32_t r = UploadPlus(l, settings, [&](const UploadedPlu& plu, int32_t) {
            WriteItem(plu, settings, options.codePage, json);
            // Passes -1 in place of a total, as the records are delivered while the upload is
            // still running.
            delivery.Deliver(json.Finish(), -1);
        });
        return delivery.Result(r, "items pull");
    });
}

int32_t ScaleHandle::ItemsPullBlocks(const int32_t* blocks, int32_t count, KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        // Must come before the copy below, which reads count entries from blocks. A count of 0 is
        // accepted even with a null pointer.
        if (count < 0 || count > pluwire::MaxBlocks || (count > 0 && blocks == nullptr)) {
            return Failure(KALTO_ERR_BAD_ARGUMENT,
                           "items pull of blocks: count " + std::to_string(count) +
                               (count > 0 && blocks == nullptr ? " with no blocks" : " is not 0 to 5120") + " (nothing sent)");
        }
        const std::vector<int32_t> wanted(blocks, blocks + count);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // The whole list is checked before the first request, so a bad last entry also stops
            // the pull with nothing sent. Entries are reported by index from 0. The bounds in both
            // error texts are written out and must follow MaxBlocks if it changes.
            if (wanted[i] < 0 || wanted[i] >= pluwire::MaxBlocks) {
                return Failure(KALTO_ERR_BAD_ARGUMENT, "items pull of blocks: block " + std::to_string(wanted[i]) + " (entry " +
                                                           std::to_string(i) + ") is not 0 to 5119 (nothing sent)");
            }
        }
        const Settings settings = session.values.settings;
        PullDelivery delivery(*this, l, callback, user);
        RecordWriter json;
        const int32_t r = UploadPluBlocks(l, settings, wanted, [&](const UploadedPlu& plu, int32_t recordNumber) {
            WriteItem(plu, settings, options.codePage, json);
            // Record numbers count from 1 and the position passed on counts from 0, hence the
            // subtraction.
            delivery.DeliverAt(json.Finish(), recordNumber - 1, -1);
        });
        return delivery.Result(r, "items pull of blocks");
    });
}

int32_t ScaleHandle::ItemsClear() {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (ClearPluData(l) != 0) return ExchangeFailure(l, "items clear");
        return KALTO_OK;
    });
}

}  // namespace kalto
