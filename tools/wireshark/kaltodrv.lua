-- kaltodrv.lua: a Wireshark dissector for the label scales' protocol, as kaltodrv speaks it.
--
-- It reads the scale's datagrams on UDP port 5001 and the serial line as kaltodrv and kalto-sim
-- capture it (link type USER0, 147, behind an 8-byte header: version, direction, flags, header
-- length, line speed; capture/pcapng_format.hpp in the sources).
--
--   wireshark -X lua_script:tools/wireshark/kaltodrv.lua FILE.pcapng
--   tshark -2 -X lua_script:tools/wireshark/kaltodrv.lua -r FILE.pcapng -Y kaltodrv
--
-- Or copy it into the personal plugins folder (Help > About Wireshark > Folders). Requests are
-- matched to their replies; tshark needs -2 (two passes) to show on a request whether it was
-- answered. Prices are shown in price steps and, with the "decimals" preference (default 2), in
-- currency units; weights in the steps of their unit.

local kalto = Proto("kaltodrv", "Kalto label scale protocol")
local line = Proto("kaltoline", "Kalto scale serial line")

local ToScale, FromScale = 0, 1
local FrameSize = 261
local DecodableBytes = 300  -- a packet through the sum's high bits can be decoded

---------------------------------------------------------------------------------------------
-- Vocabulary: the numbers of the sources' codec/ headers (protocol_commands.hpp,
-- protocol_arguments.hpp and the *_layout.hpp files). tests/capture/dissector_vocabulary_test.cpp
-- compares each of cmd, arg and wire with the C++ names: keep every entry a plain "name = number".

local cmd = {
    hotkey_page = 2, plu_cluster = 11, memory = 14, nutrition_table = 89, message_write = 98,
    message_record = 114, message_presence_block = 120, message_continuation = 122,
    plu_nutrition_clear = 128, plu_nutrition = 129, sale_closing = 132, sale_block = 136,
}
local arg = {
    login = 1, logout = 2, block_read = 3, memory_clear = 4, message_presence_prepare = 17, sale_count = 128,
}
-- Offsets are within the 256-byte payload.
local wire = {
    -- block reads: block number at 0 (low byte first), area at 2
    plu_area = 0x80, hotkey_area = 0, status_area = 0, status_block = 0x0FFF,
    -- the status block
    capacity_marker_offset = 9, capacity_marker = 0xAB, capacity_offset = 10,
    weight_mark_offset = 29, weight_field_offset = 36, weight_field_size = 8,
    -- the PLU wire record, four to a block
    plu_record_size = 64, plu_records_per_block = 4, plu_name_size = 36, plu_number_offset = 36,
    plu_department_offset = 41, plu_barcode_offset = 42, plu_price_offset = 43, plu_unit_offset = 47,
    plu_shelf_time_offset = 48, plu_message_offset = 50, plu_tare_offset = 56, plu_code_offset = 59,
    empty_slot = 0xFF,
    -- hotkey pages: 84 keys of 3 bytes; page p is block 1016 + p
    hotkey_first_block = 1016, hotkey_pages = 3, keys_per_page = 84, key_bytes = 3,
    -- the sale wire record, two to a block; the sale count
    sale_record_size = 128, sales_per_block = 2, sale_user_offset = 0, sale_plu_offset = 3,
    sale_unit_price_offset = 6, sale_total_offset = 10, sale_unit_clerk_offset = 15, sale_weight_offset = 16,
    sale_time_offset = 18, sale_rebate_offset = 24, sale_online_time_offset = 25, sale_quantity_offset = 31,
    sale_name_offset = 32, sale_name_size = 36, sale_count_offset = 4,
    -- messages: the image's text, a long message's header, continuation frames
    message_text_offset = 7, long_first_frame_offset = 4, no_text_mark_size = 6, presence_block_size = 256,
    -- nutrition: the table's entries, the items' records
    nutrient_count = 12, nutrient_entry_size = 16, nutrient_name_offset = 1, nutrient_name_size = 14,
    nutrient_unit_offset = 15, nutrition_record_size = 64, nutrition_records = 4,
    -- the login frame
    login_code_size = 4, login_clock_offset = 4, login_speed_offset = 10, login_scale_type_offset = 11,
}
-- The clear payloads (first five bytes).
local plu_clear = "\4\4\4\4\4"
local message_clear = "\48\3\244\3\0"

local command_names = {
    [cmd.hotkey_page] = "hotkey page", [cmd.plu_cluster] = "items", [cmd.memory] = "session and memory",
    [cmd.nutrition_table] = "nutrition table", [cmd.message_write] = "message",
    [cmd.message_record] = "message record", [cmd.message_presence_block] = "message presence block",
    [cmd.message_continuation] = "long message continuation",
    [cmd.plu_nutrition_clear] = "item nutrition clear", [cmd.plu_nutrition] = "item nutrition",
    [cmd.sale_closing] = "sales closing", [cmd.sale_block] = "sale block",
}
local session_arguments = {
    [arg.login] = "login", [arg.logout] = "logout", [arg.block_read] = "block read",
    [arg.memory_clear] = "memory clear", [arg.message_presence_prepare] = "before the message presence blocks",
    [arg.sale_count] = "sale count",
}
local speeds = { [0] = 9600, [1] = 19200, [2] = 38400, [3] = 57600, [4] = 115200 }
local kinds = { [0] = "request", [1] = "acknowledged", [2] = "refused", [3] = "data", [4] = "no data",
                [5] = "other bytes" }
local KindRequest, KindAck, KindRefused, KindData, KindNoData, KindOther = 0, 1, 2, 3, 4, 5
-- Weight-unit indexes with the steps per unit (UnitDivisor): a weight or tare of n steps is
-- n / divisor in that unit.
local unit_divisors = { [0] = 1, 1, 1, 1, 1000, 10, 1000, 1, 1, 1, 1000, 10, 1000 }
local units = {}
for i = 0, 12 do units[i] = string.format("unit %d (%d steps to the unit)", i, unit_divisors[i]) end

---------------------------------------------------------------------------------------------
-- Fields

local f = {
    direction = ProtoField.uint8("kaltodrv.direction", "Direction", base.DEC,
                                 { [0] = "host to scale", [1] = "scale to host" }),
    kind = ProtoField.uint8("kaltodrv.kind", "Kind", base.DEC, kinds),
    command = ProtoField.uint8("kaltodrv.command", "Command", base.DEC, command_names),
    argument = ProtoField.uint16("kaltodrv.argument", "Argument", base.DEC),
    meaning = ProtoField.string("kaltodrv.meaning", "Meaning"),
    payload = ProtoField.bytes("kaltodrv.payload", "Payload"),
    sum = ProtoField.uint16("kaltodrv.sum", "Sum", base.HEX),
    sum_computed = ProtoField.uint16("kaltodrv.sum.computed", "Computed sum", base.HEX),
    sum_status = ProtoField.uint8("kaltodrv.sum.status", "Sum status", base.DEC,
                                  { [0] = "good", [1] = "wrong", [2] = "absent" }),
    response_in = ProtoField.framenum("kaltodrv.response_in", "Reply in", base.NONE, frametype.RESPONSE),
    response_to = ProtoField.framenum("kaltodrv.response_to", "Reply to", base.NONE, frametype.REQUEST),
    time = ProtoField.relative_time("kaltodrv.time", "Response time"),
    retry_of = ProtoField.framenum("kaltodrv.retry_of", "Retry of", base.NONE, frametype.REQUEST),
    attempt = ProtoField.uint8("kaltodrv.attempt", "Attempt", base.DEC),
    -- items
    plu = ProtoField.none("kaltodrv.plu", "Item"),
    plu_number = ProtoField.uint32("kaltodrv.plu.number", "Item number", base.DEC),
    plu_name = ProtoField.string("kaltodrv.plu.name", "Name"),
    plu_price = ProtoField.uint32("kaltodrv.plu.price", "Unit price (steps)", base.DEC),
    plu_price_text = ProtoField.string("kaltodrv.plu.price_text", "Unit price"),
    plu_unit = ProtoField.uint8("kaltodrv.plu.unit", "Weight unit", base.DEC, units, 0x0F),
    plu_qty_unit = ProtoField.uint8("kaltodrv.plu.quantity_unit", "Quantity unit", base.DEC, nil, 0xF0),
    plu_department = ProtoField.uint8("kaltodrv.plu.department", "Department", base.DEC),
    plu_barcode = ProtoField.uint8("kaltodrv.plu.barcode", "Bar code", base.DEC, nil, 0x7F),
    plu_lock = ProtoField.bool("kaltodrv.plu.locked", "Locked", 8, nil, 0x80),
    plu_tare = ProtoField.uint32("kaltodrv.plu.tare", "Tare (unit steps)", base.DEC),
    plu_code = ProtoField.string("kaltodrv.plu.code", "Item code"),
    plu_shelf = ProtoField.int16("kaltodrv.plu.shelf_time", "Shelf time", base.DEC),
    plu_message = ProtoField.uint16("kaltodrv.plu.message", "Message", base.DEC),
    plu_empty = ProtoField.uint8("kaltodrv.plu.empty", "Empty slot", base.DEC),
    -- hotkeys
    hotkey_page = ProtoField.uint16("kaltodrv.hotkey.page", "Hotkey page", base.DEC),
    hotkey_key = ProtoField.uint16("kaltodrv.hotkey.key", "Key", base.DEC),
    hotkey_plu = ProtoField.uint32("kaltodrv.hotkey.plu", "Item on key", base.DEC),
    -- block reads and clears
    block = ProtoField.uint16("kaltodrv.block", "Block", base.DEC),
    area = ProtoField.uint8("kaltodrv.area", "Memory area", base.HEX,
                            { [0x00] = "hotkeys", [0x80] = "items" }),
    clear = ProtoField.string("kaltodrv.clear", "Clears"),
    end_mark = ProtoField.bool("kaltodrv.end", "End of memory"),
    -- status block
    weight = ProtoField.string("kaltodrv.weight", "Weight text"),
    weight_field = ProtoField.string("kaltodrv.weight.field", "Weight field (as sent)"),
    capacity = ProtoField.uint16("kaltodrv.capacity", "Message capacity", base.DEC),
    -- sales
    sale_count = ProtoField.int32("kaltodrv.sale.count", "Sale records held", base.DEC),
    sale = ProtoField.none("kaltodrv.sale", "Sale"),
    sale_user = ProtoField.uint32("kaltodrv.sale.user", "User", base.DEC),
    sale_plu = ProtoField.uint32("kaltodrv.sale.plu", "Item number", base.DEC),
    sale_unit_price = ProtoField.uint32("kaltodrv.sale.unit_price", "Unit price (steps)", base.DEC),
    sale_total = ProtoField.uint32("kaltodrv.sale.total", "Total price (steps)", base.DEC),
    sale_total_text = ProtoField.string("kaltodrv.sale.total_text", "Total price"),
    sale_unit = ProtoField.uint8("kaltodrv.sale.unit", "Weight unit", base.DEC, units, 0x0F),
    sale_clerk = ProtoField.uint8("kaltodrv.sale.clerk", "Clerk", base.DEC, nil, 0xF0),
    sale_weight = ProtoField.uint16("kaltodrv.sale.weight", "Weight (steps)", base.DEC),
    sale_time = ProtoField.string("kaltodrv.sale.time", "Sale time"),
    sale_online = ProtoField.string("kaltodrv.sale.online_time", "Online time"),
    sale_rebate = ProtoField.uint8("kaltodrv.sale.rebate", "Rebate", base.DEC),
    sale_quantity = ProtoField.uint8("kaltodrv.sale.quantity", "Quantity", base.DEC),
    sale_name = ProtoField.string("kaltodrv.sale.name", "Name"),
    -- messages
    message_number = ProtoField.uint16("kaltodrv.message.number", "Message number", base.DEC),
    message_text = ProtoField.string("kaltodrv.message.text", "Message text"),
    message_lines = ProtoField.uint8("kaltodrv.message.lines", "Line breaks", base.DEC),
    message_next = ProtoField.uint16("kaltodrv.message.first_frame", "First continuation frame", base.DEC),
    message_total = ProtoField.uint16("kaltodrv.message.total", "Long message length", base.DEC),
    message_present = ProtoField.uint16("kaltodrv.message.present", "Messages marked present", base.DEC),
    -- nutrition
    nutrient = ProtoField.string("kaltodrv.nutrition.nutrient", "Nutrient"),
    nutrition_plu = ProtoField.uint32("kaltodrv.nutrition.plu", "Item number", base.DEC),
    -- login
    login_code = ProtoField.string("kaltodrv.login.code", "Login code"),
    login_time = ProtoField.string("kaltodrv.login.time", "Scale clock set to"),
    login_speed = ProtoField.uint8("kaltodrv.login.speed", "Speed asked for", base.DEC,
                                   { [0] = "9600 baud", [1] = "19200 baud", [2] = "38400 baud",
                                     [3] = "57600 baud", [4] = "115200 baud" }),
    login_broadcast = ProtoField.uint8("kaltodrv.login.broadcast", "Broadcast scale type", base.HEX,
                                       { [0] = "none", [0x5A] = "1024", [0xA5] = "5120" }),
}
local lf = {
    version = ProtoField.uint8("kaltoline.version", "Header version", base.DEC),
    direction = ProtoField.uint8("kaltoline.direction", "Direction", base.DEC,
                                 { [0] = "host to scale", [1] = "scale to host" }),
    flags = ProtoField.uint8("kaltoline.flags", "Flags", base.HEX),
    masked = ProtoField.bool("kaltoline.flags.code_masked", "Login code masked", 8, nil, 0x01),
    cut = ProtoField.bool("kaltoline.flags.cut_short", "Cut short", 8, nil, 0x02),
    header_length = ProtoField.uint8("kaltoline.header_length", "Header length", base.DEC),
    speed = ProtoField.uint32("kaltoline.speed", "Line speed (baud)", base.DEC),
    packet = ProtoField.bytes("kaltoline.packet", "Packet"),
    other = ProtoField.bytes("kaltoline.other", "Other bytes"),
}
local field_list = {}
for _, v in pairs(f) do table.insert(field_list, v) end
kalto.fields = field_list
local line_field_list = {}
for _, v in pairs(lf) do table.insert(line_field_list, v) end
line.fields = line_field_list

local ex = {
    sum_wrong = ProtoExpert.new("kaltodrv.sum.wrong", "Wrong sum", expert.group.CHECKSUM, expert.severity.ERROR),
    unanswered = ProtoExpert.new("kaltodrv.unanswered", "No reply to this request", expert.group.SEQUENCE,
                                 expert.severity.WARN),
    retry = ProtoExpert.new("kaltodrv.retry", "Retry", expert.group.SEQUENCE, expert.severity.NOTE),
    unexpected = ProtoExpert.new("kaltodrv.unexpected", "Reply with no request waiting", expert.group.SEQUENCE,
                                 expert.severity.WARN),
    short = ProtoExpert.new("kaltodrv.short", "Shorter than a frame", expert.group.MALFORMED, expert.severity.WARN),
    cut = ProtoExpert.new("kaltoline.cut_short", "Packet cut short", expert.group.MALFORMED, expert.severity.WARN),
    refused = ProtoExpert.new("kaltodrv.refused", "Refused by the scale", expert.group.RESPONSE_CODE,
                              expert.severity.NOTE),
}
kalto.experts = { ex.sum_wrong, ex.unanswered, ex.retry, ex.unexpected, ex.short, ex.refused }
line.experts = { ex.cut }

kalto.prefs.decimals = Pref.uint("Price decimals", 2, "Decimals of a price ([Decimal] Position)")
kalto.prefs.port = Pref.uint("UDP port", 5001, "The scales' UDP port")

---------------------------------------------------------------------------------------------
-- Field readers (all on a Tvb of the frame's bytes)

local function bcd(tvb, offset, size)
    local v = 0
    for i = 0, size - 1 do
        local b = tvb(offset + i, 1):uint()
        local hi, lo = math.floor(b / 16), b % 16
        if hi > 9 then hi = 0 end
        if lo > 9 then lo = 0 end
        v = v * 100 + hi * 10 + lo
    end
    return v
end

local function bcd_pair(b)
    return math.floor(b / 16) * 10 + b % 16
end

local function bcd_digits(tvb, offset, size)
    local s = ""
    for i = 0, size - 1 do s = s .. string.format("%02X", tvb(offset + i, 1):uint()) end
    s = s:gsub("^0+", "")
    return s
end

local function text(tvb, offset, size)
    local raw = tvb(offset, size):raw()
    raw = raw:gsub("%z.*$", "")
    return (raw:gsub("[ ]+$", ""))
end

local function money(steps)
    local d = kalto.prefs.decimals
    if d == 0 then return tostring(steps) end
    local scale = 10 ^ d
    return string.format("%." .. d .. "f", steps / scale)
end

local function sign_magnitude(low, high)
    local v = (high % 128) * 256 + low
    if high >= 128 then v = -v end
    return v
end

local function frame_sum(tvb)
    local s = 0
    for i = 0, 258 do s = s + tvb(i, 1):uint() end
    return s % 65536
end

---------------------------------------------------------------------------------------------
-- Request and reply matching (first pass) and what it found (every pass)

local state = {}
local function reset_state()
    state = {
        pending = {},      -- per conversation: the request waiting for its reply
        reply_in = {},     -- request frame -> reply frame
        reply_to = {},     -- reply frame -> request frame
        rtime = {},        -- reply frame -> NSTime
        request = {},      -- reply frame -> { command, argument, payload string }
        retry_of = {},     -- request frame -> first frame of its run
        attempt = {},      -- request frame -> attempt number (1 first)
        bad = {},          -- frame -> reply that was no good answer (refused, wrong sum)
    }
end
reset_state()
function kalto.init() reset_state() end

local function note_request(pinfo, key, bytes, info)
    local p = state.pending[key]
    local attempt = 1
    if p and p.bytes == bytes and (not p.answered or state.bad[p.reply]) then
        state.retry_of[pinfo.number] = p.first
        attempt = p.attempt + 1
        state.attempt[pinfo.number] = attempt
    end
    state.pending[key] = { frame = pinfo.number, first = state.retry_of[pinfo.number] or pinfo.number,
                           attempt = attempt, bytes = bytes, ts = pinfo.abs_ts, info = info, answered = false }
end

local function note_reply(pinfo, key, good)
    local p = state.pending[key]
    if not p or p.answered then return end
    p.answered = true
    p.reply = pinfo.number
    state.reply_in[p.frame] = pinfo.number
    state.reply_to[pinfo.number] = p.frame
    local dt = pinfo.abs_ts - p.ts
    local secs = math.floor(dt)
    state.rtime[pinfo.number] = NSTime.new(secs, math.floor((dt - secs) * 1e9 + 0.5))
    state.request[pinfo.number] = p.info
    if not good then state.bad[pinfo.number] = true end
end

---------------------------------------------------------------------------------------------
-- Payload decoders (p: Tvb of the 256 payload bytes)

local function decode_plu_block(p, tree, summary)
    local numbers = {}
    if p(0, 1):uint() == wire.empty_slot then
        tree:add(f.end_mark, p(0, 1), true)
        summary.text = "end of item memory"
        return true
    end
    for i = 0, wire.plu_records_per_block - 1 do
        local o = i * wire.plu_record_size
        local r = p(o, wire.plu_record_size)
        if p(o, 1):uint() == wire.empty_slot then
            tree:add(f.plu_empty, p(o, 1), i + 1)
        else
            local at = function(offset) return o + wire[offset] end
            local number = bcd(p, at("plu_number_offset"), 3)
            local price = bcd(p, at("plu_price_offset"), 4)
            local name = text(p, o, wire.plu_name_size)
            local item = tree:add(f.plu, r)
            item:set_text(string.format("Item %d: %s, %s", number, name, money(price)))
            item:add(f.plu_number, p(at("plu_number_offset"), 3), number)
            item:add(f.plu_name, p(o, wire.plu_name_size), name)
            item:add(f.plu_price, p(at("plu_price_offset"), 4), price)
            item:add(f.plu_price_text, p(at("plu_price_offset"), 4), money(price))
            item:add(f.plu_unit, p(at("plu_unit_offset"), 1))
            item:add(f.plu_qty_unit, p(at("plu_unit_offset"), 1))
            item:add(f.plu_department, p(at("plu_department_offset"), 1), bcd(p, at("plu_department_offset"), 1))
            item:add(f.plu_barcode, p(at("plu_barcode_offset"), 1))
            item:add(f.plu_lock, p(at("plu_barcode_offset"), 1))
            local shelf = at("plu_shelf_time_offset")
            item:add(f.plu_shelf, p(shelf, 2), sign_magnitude(p(shelf, 1):uint(), p(shelf + 1, 1):uint()))
            item:add(f.plu_message, p(at("plu_message_offset"), 2), p(at("plu_message_offset"), 2):le_uint())
            item:add(f.plu_tare, p(at("plu_tare_offset"), 3), bcd(p, at("plu_tare_offset"), 3))
            item:add(f.plu_code, p(at("plu_code_offset"), 5), bcd_digits(p, at("plu_code_offset"), 5))
            if number ~= 0 or name ~= "" then table.insert(numbers, tostring(number)) end
        end
    end
    summary.text = "items " .. table.concat(numbers, ",")
end

local function decode_hotkeys(p, tree, page, summary)
    tree:add(f.hotkey_page, p(0, 0), page)
    local n = 0
    local size = wire.key_bytes
    for k = 0, wire.keys_per_page - 1 do
        local plu = bcd(p, size * k, size)
        if plu > 0 then
            local key = tree:add(f.hotkey_key, p(size * k, size), page * wire.keys_per_page + k + 1)
            key:add(f.hotkey_plu, p(size * k, size), plu)
            n = n + 1
        end
    end
    summary.text = string.format("hotkey page %d, %d keys set", page, n)
end

-- The image's text as it reads back (line breaks as CR LF).
local function decode_message_image(p)
    local raw = p:raw(wire.message_text_offset, 256 - wire.message_text_offset)
    if p(0, 1):uint() == 0xFF and raw:gsub("%z", "") == "" then return "", 0 end
    local breaks = 0
    raw = raw:gsub("\255\255", function() breaks = breaks + 1; return "\r\n" end)
    raw = raw:gsub("%z.*$", "")
    raw = raw:gsub("^[%c ]+", ""):gsub("[%c ]+$", "")
    return raw, breaks
end

local function decode_message(p, tree, number, summary)
    local msg, breaks = decode_message_image(p)
    tree:add(f.message_number, p(0, 0), number)
    tree:add(f.message_text, p(wire.message_text_offset, 256 - wire.message_text_offset), msg)
    tree:add(f.message_lines, p(0, wire.message_text_offset), breaks)
    summary.text = string.format("message %d: %q", number, msg:gsub("\r\n", " / "))
end

local function sale_time(p, o)
    local month, day = bcd_pair(p(o, 1):uint()), bcd_pair(p(o + 1, 1):uint())
    local hour, minute = bcd_pair(p(o + 2, 1):uint()), bcd_pair(p(o + 3, 1):uint())
    local year = 2000 + bcd_pair(p(o + 5, 1):uint())
    return string.format("%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute)
end

local function decode_sale_block(p, tree, block, summary)
    tree:add(f.block, p(0, 0), block)
    local totals = {}
    for k = 0, wire.sales_per_block - 1 do
        local o = wire.sale_record_size * k
        local at = function(offset) return o + wire[offset] end
        local plu = bcd(p, at("sale_plu_offset"), 3)
        local total = bcd(p, at("sale_total_offset"), 5)
        if plu ~= 0 or total ~= 0 then
            local name = text(p, at("sale_name_offset"), wire.sale_name_size)
            local s = tree:add(f.sale, p(o, wire.sale_record_size))
            s:set_text(string.format("Sale %d: item %d %s, total %s", wire.sales_per_block * block + k + 1, plu, name,
                                     money(total)))
            s:add(f.sale_user, p(at("sale_user_offset"), 3), bcd(p, at("sale_user_offset"), 3))
            s:add(f.sale_plu, p(at("sale_plu_offset"), 3), plu)
            s:add(f.sale_unit_price, p(at("sale_unit_price_offset"), 4), bcd(p, at("sale_unit_price_offset"), 4))
            s:add(f.sale_total, p(at("sale_total_offset"), 5), total)
            s:add(f.sale_total_text, p(at("sale_total_offset"), 5), money(total))
            s:add(f.sale_unit, p(at("sale_unit_clerk_offset"), 1))
            s:add(f.sale_clerk, p(at("sale_unit_clerk_offset"), 1))
            s:add(f.sale_weight, p(at("sale_weight_offset"), 2))
            s:add(f.sale_time, p(at("sale_time_offset"), 6), sale_time(p, at("sale_time_offset")))
            s:add(f.sale_rebate, p(at("sale_rebate_offset"), 1))
            s:add(f.sale_online, p(at("sale_online_time_offset"), 6), sale_time(p, at("sale_online_time_offset")))
            s:add(f.sale_quantity, p(at("sale_quantity_offset"), 1))
            s:add(f.sale_name, p(at("sale_name_offset"), wire.sale_name_size), name)
            table.insert(totals, money(total))
        end
    end
    summary.text = string.format("sale block %d, totals %s", block, table.concat(totals, ","))
end

local function decode_status(p, tree, summary)
    local mark = p:raw(wire.weight_mark_offset, 4)
    if mark:lower() == "{wei" then
        local field = p:raw(wire.weight_field_offset, wire.weight_field_size)
        local reading = field:reverse()
        local minus = reading:find("-", 1, true)
        if minus and minus >= 3 then reading = "-" .. reading:sub(1, minus - 1) end
        reading = reading:gsub("%z.*$", "")
        local shown = reading:gsub("^%s+", ""):gsub("%s+$", "")
        tree:add(f.weight_field, p(wire.weight_field_offset, wire.weight_field_size), field:gsub("%z", " "))
        tree:add(f.weight, p(wire.weight_field_offset, wire.weight_field_size), shown)
        summary.text = shown == "" and "weight: none shown (unstable)" or ("weight " .. shown)
    else
        summary.text = "status block without weight mark"
    end
    if p(wire.capacity_marker_offset, 1):uint() == wire.capacity_marker then
        tree:add(f.capacity, p(wire.capacity_offset, 2), p(wire.capacity_offset, 2):uint())
    end
end

local function decode_nutrition_table(p, tree, summary)
    for i = 0, wire.nutrient_count - 1 do
        local o = wire.nutrient_entry_size * i
        tree:add(f.nutrient, p(o, wire.nutrient_entry_size),
                 string.format("%d: %s (unit %d)", p(o, 1):uint(),
                               text(p, o + wire.nutrient_name_offset, wire.nutrient_name_size),
                               p(o + wire.nutrient_unit_offset, 1):uint()))
    end
    summary.text = "nutrition table"
end

local function decode_plu_nutrition(p, tree, summary)
    local numbers = {}
    for r = 0, wire.nutrition_records - 1 do
        local o = wire.nutrition_record_size * r
        local n = bcd(p, o, 3)
        tree:add(f.nutrition_plu, p(o, 3), n)
        table.insert(numbers, tostring(n))
    end
    summary.text = "nutrition of items " .. table.concat(numbers, ",")
end

local function decode_login(p, tree, summary, argument)
    local code = p:raw(0, wire.login_code_size)
    local masked = code == string.rep("\255", wire.login_code_size)
    tree:add(f.login_code, p(0, wire.login_code_size), masked and "masked by the capture" or "present (not shown)")
    if argument == arg.login then
        local clock = {}
        for i = 0, 5 do clock[i + 1] = bcd_pair(p(wire.login_clock_offset + i, 1):uint()) end
        local t = string.format("20%02d-%02d-%02d %02d:%02d:%02d", clock[1], clock[2], clock[3], clock[4], clock[5],
                                clock[6])
        tree:add(f.login_time, p(wire.login_clock_offset, 6), t)
        tree:add(f.login_speed, p(wire.login_speed_offset, 1))
        tree:add(f.login_broadcast, p(wire.login_scale_type_offset, 1))
        summary.text = string.format("login, clock %s, speed %s", t, speeds[p(wire.login_speed_offset, 1):uint()] or "?")
    else
        summary.text = "logout"
    end
end

-- What a request asks; info describes it for its reply.
local function decode_request(command, argument, p, tree, summary)
    if command == cmd.plu_cluster then
        decode_plu_block(p, tree, summary)
    elseif command == cmd.hotkey_page then
        decode_hotkeys(p, tree, (argument - wire.hotkey_first_block) % 65536, summary)
    elseif command == cmd.message_write then
        decode_message(p, tree, argument, summary)
    elseif command == cmd.nutrition_table then
        decode_nutrition_table(p, tree, summary)
    elseif command == cmd.plu_nutrition then
        decode_plu_nutrition(p, tree, summary)
    elseif command == cmd.memory and (argument == arg.login or argument == arg.logout) then
        decode_login(p, tree, summary, argument)
    elseif command == cmd.memory and argument == arg.block_read then
        local block = p(0, 2):le_uint()
        if block == wire.status_block then
            summary.text = "status block request"
        else
            tree:add(f.block, p(0, 2), block)
            tree:add(f.area, p(2, 1))
            summary.text = string.format("read block %d of area 0x%02X", block, p(2, 1):uint())
        end
    elseif command == cmd.memory and argument == arg.memory_clear then
        local first = p:raw(0, 5)
        local what = first == plu_clear and "item memory" or
                     (first == message_clear and "message memory" or "unknown memory")
        tree:add(f.clear, p(0, 5), what)
        summary.text = "clear " .. what
    elseif command == cmd.sale_block then
        summary.text = string.format("sale block %d", argument)
    elseif command == cmd.message_record then
        summary.text = string.format("message record %d", argument)
    elseif command == cmd.message_continuation then
        summary.text = string.format("continuation frame %d", argument)
    elseif command == cmd.message_presence_block then
        summary.text = string.format("presence block %d", argument)
    else
        summary.text = command_names[command] or "command " .. command
    end
end

-- Decodes a data reply by the request it answers. Returns true for a reply that says "nothing
-- here" (an end of memory).
local function decode_reply(req, p, tree, summary)
    local command, argument, rp = req.command, req.argument, req.payload
    if command == cmd.memory and argument == arg.block_read then
        local block = rp:byte(1) + 256 * rp:byte(2)
        local area = rp:byte(3)
        local last_hotkey_block = wire.hotkey_first_block + wire.hotkey_pages - 1
        if block == wire.status_block then
            decode_status(p, tree, summary)
        elseif area == wire.plu_area then
            tree:add(f.block, p(0, 0), block)
            return decode_plu_block(p, tree, summary)
        elseif area == wire.hotkey_area and block >= wire.hotkey_first_block and block <= last_hotkey_block then
            decode_hotkeys(p, tree, block - wire.hotkey_first_block, summary)
        else
            summary.text = string.format("block %d", block)
        end
    elseif command == cmd.memory and argument == arg.sale_count then
        local count = p(wire.sale_count_offset, 4):int()
        tree:add(f.sale_count, p(wire.sale_count_offset, 4), count)
        summary.text = string.format("%d sale records held", count)
    elseif command == cmd.sale_block then
        decode_sale_block(p, tree, argument, summary)
    elseif command == cmd.message_record then
        if p(0, 1):uint() == 0 and p(1, 1):uint() == 0 and p(2, 1):uint() > p(3, 1):uint() then
            local first_frame = p(wire.long_first_frame_offset, 2)
            tree:add(f.message_next, first_frame, first_frame:le_uint())
            summary.text = string.format("message %d is long, from frame %d", argument + 1, first_frame:le_uint())
        else
            decode_message(p, tree, argument + 1, summary)
        end
    elseif command == cmd.message_continuation then
        if p:raw(0, wire.no_text_mark_size) == string.rep("\255", wire.no_text_mark_size) then
            tree:add(f.end_mark, p(0, wire.no_text_mark_size), true)
            summary.text = "no such continuation frame"
            return true
        end
        tree:add(f.message_total, p(0, 2), p(0, 2):le_uint())
        summary.text = string.format("continuation frame %d", argument)
    elseif command == cmd.message_presence_block then
        local n = 0
        for i = 0, wire.presence_block_size - 1 do
            local b = p(i, 1):uint()
            while b > 0 do n = n + b % 2; b = math.floor(b / 2) end
        end
        tree:add(f.message_present, p(0, wire.presence_block_size), n)
        summary.text = string.format("presence block %d: %d messages", argument, n)
    else
        summary.text = "data"
    end
    return false
end

-- A data reply that says "nothing here": the end mark of a memory read, or of a long message.
local function says_no_data(req, ftvb)
    if req.command == cmd.memory and req.argument == arg.block_read and req.payload:byte(3) == wire.plu_area then
        return ftvb(3, 1):uint() == wire.empty_slot
    end
    if req.command == cmd.message_continuation then
        return ftvb:raw(3, wire.no_text_mark_size) == string.rep("\255", wire.no_text_mark_size)
    end
    return false
end

---------------------------------------------------------------------------------------------
-- One frame, request or reply, from a datagram or a decoded packet

local function describe(command, argument)
    local name = command_names[command] or ("command " .. command)
    if command == cmd.memory then name = session_arguments[argument] or ("session " .. argument) end
    return name
end

local function add_sum(ftvb, tree)
    if ftvb:len() < FrameSize then
        tree:add(f.sum_status, ftvb(0, 0), 2)
        return true
    end
    local given = ftvb(259, 2):le_uint()
    local computed = frame_sum(ftvb)
    local st = tree:add_le(f.sum, ftvb(259, 2))
    tree:add(f.sum_computed, ftvb(259, 2), computed):set_generated()
    local good = given == computed
    tree:add(f.sum_status, ftvb(259, 2), good and 0 or 1):set_generated()
    if not good then st:add_proto_expert_info(ex.sum_wrong, string.format("Wrong sum: 0x%04X, computed 0x%04X",
                                                                          given, computed)) end
    return good
end

local function add_matching(pinfo, tree, tvb, kind)
    if kind == KindRequest then
        local reply = state.reply_in[pinfo.number]
        if state.retry_of[pinfo.number] then
            local r = tree:add(f.retry_of, tvb(0, 0), state.retry_of[pinfo.number])
            r:set_generated()
            tree:add(f.attempt, tvb(0, 0), state.attempt[pinfo.number]):set_generated()
            r:add_proto_expert_info(ex.retry, string.format("Retry %d of frame %d",
                                                            state.attempt[pinfo.number] - 1, state.retry_of[pinfo.number]))
        end
        if reply then
            tree:add(f.response_in, tvb(0, 0), reply):set_generated()
        elseif pinfo.visited then
            tree:add_proto_expert_info(ex.unanswered)
        end
    else
        local req = state.reply_to[pinfo.number]
        if req then
            tree:add(f.response_to, tvb(0, 0), req):set_generated()
            tree:add(f.time, tvb(0, 0), state.rtime[pinfo.number]):set_generated()
        else
            tree:add_proto_expert_info(ex.unexpected)
        end
    end
end

local function dissect_unit(ftvb, pinfo, tree, direction, key)
    local n = ftvb:len()
    tree:add(f.direction, ftvb(0, 0), direction):set_generated()
    if direction == ToScale then
        local command = ftvb(0, 1):uint()
        local argument = n >= 3 and ftvb(1, 2):le_uint() or 0
        tree:add(f.kind, ftvb(0, 0), KindRequest):set_generated()
        tree:add(f.command, ftvb(0, 1))
        if n >= 3 then tree:add_le(f.argument, ftvb(1, 2)) end
        tree:add(f.meaning, ftvb(0, math.min(n, 3)), describe(command, argument)):set_generated()
        local summary = {}
        local payload = ""
        if n >= FrameSize then
            local p = ftvb(3, 256):tvb()
            payload = ftvb:raw(3, 256)
            local pt = tree:add(f.payload, ftvb(3, 256))
            decode_request(command, argument, p, pt, summary)
        else
            tree:add_proto_expert_info(ex.short)
        end
        add_sum(ftvb, tree)
        if not pinfo.visited then
            note_request(pinfo, key, ftvb:raw(), { command = command, argument = argument, payload = payload })
        end
        add_matching(pinfo, tree, ftvb, KindRequest)
        local retry = state.retry_of[pinfo.number] and string.format(" [retry %d]", state.attempt[pinfo.number] - 1) or ""
        pinfo.cols.info:set(string.format("%s %d/%d %s%s", "Request", command, argument,
                                          summary.text or describe(command, argument), retry))
        return
    end
    -- From the scale.
    local first = ftvb(0, 1):uint()
    local kind, good = KindData, true
    local summary = {}
    if first == 0x02 then
        kind = KindAck
    elseif first == 0x55 then
        kind, good = KindRefused, false
    elseif n < FrameSize or frame_sum(ftvb) ~= ftvb(259, 2):le_uint() then
        good = false
    end
    if not pinfo.visited then note_reply(pinfo, key, good) end
    local req = state.request[pinfo.number]
    if kind == KindData and n >= FrameSize and req and says_no_data(req, ftvb) then kind = KindNoData end
    local kitem = tree:add(f.kind, ftvb(0, 1), kind)
    kitem:set_generated()
    if kind == KindRefused then kitem:add_proto_expert_info(ex.refused) end
    if kind == KindData then
        if n >= 3 then
            tree:add(f.command, ftvb(0, 1))
            tree:add_le(f.argument, ftvb(1, 2))
        end
        add_sum(ftvb, tree)
        if n < FrameSize then tree:add_proto_expert_info(ex.short) end
    end
    if (kind == KindData or kind == KindNoData) and n >= FrameSize and req then
        local p = ftvb(3, 256):tvb()
        local pt = tree:add(f.payload, ftvb(3, 256))
        decode_reply(req, p, pt, summary)
    end
    add_matching(pinfo, tree, ftvb, kind)
    local rtime = state.rtime[pinfo.number]
    local after = rtime and string.format(" (%.1f ms)", rtime:tonumber() * 1000) or ""
    local what = kinds[kind]
    if req then what = what .. " to " .. describe(req.command, req.argument) end
    if summary.text then what = what .. ": " .. summary.text end
    pinfo.cols.info:set("Reply " .. what .. after)
end

---------------------------------------------------------------------------------------------
-- UDP

function kalto.dissector(tvb, pinfo, tree)
    if tvb:len() == 0 then return 0 end
    pinfo.cols.protocol = "KALTO"
    local port = kalto.prefs.port
    local direction = pinfo.dst_port == port and ToScale or FromScale
    local host = direction == ToScale and tostring(pinfo.src) or tostring(pinfo.dst)
    local scale = direction == ToScale and (tostring(pinfo.dst) .. ":" .. pinfo.dst_port)
                                        or (tostring(pinfo.src) .. ":" .. pinfo.src_port)
    local subtree = tree:add(kalto, tvb())
    dissect_unit(tvb, pinfo, subtree, direction, "udp " .. host .. " " .. scale)
    return tvb:len()
end

local registered_port = kalto.prefs.port
DissectorTable.get("udp.port"):add(registered_port, kalto)
function kalto.prefs_changed()
    if kalto.prefs.port ~= registered_port then
        DissectorTable.get("udp.port"):remove(registered_port, kalto)
        registered_port = kalto.prefs.port
        DissectorTable.get("udp.port"):add(registered_port, kalto)
    end
end

---------------------------------------------------------------------------------------------
-- Serial: the 7-bit packet back into its 261-byte frame

local function decode_packet(tvb, offset)
    local frame = ByteArray.new()
    frame:set_size(FrameSize)
    for j = 0, 258 do
        local g, i = math.floor(j / 7), j % 7
        local b = tvb(offset + 1 + 8 * g + i, 1):uint() % 128
        local high = tvb(offset + 8 + 8 * g, 1):uint()
        if math.floor(high / 2 ^ i) % 2 == 1 then b = b + 128 end
        frame:set_index(j, b)
    end
    local bits = tvb(offset + 299, 1):uint()
    frame:set_index(259, tvb(offset + 297, 1):uint() % 128 + (bits % 2) * 128)
    frame:set_index(260, tvb(offset + 298, 1):uint() % 128 + (math.floor(bits / 2) % 2) * 128)
    return frame
end

function line.dissector(tvb, pinfo, tree)
    if tvb:len() < 8 then return 0 end
    pinfo.cols.protocol = "KALTO"
    local hlen = tvb(3, 1):uint()
    if hlen < 8 or hlen > tvb:len() then
        local bad = tree:add(line, tvb())
        bad:add(lf.header_length, tvb(3, 1))
        bad:add_proto_expert_info(ex.cut, "Header length out of range")
        return tvb:len()
    end
    local direction = tvb(1, 1):uint()
    local ht = tree:add(line, tvb(0, hlen))
    ht:add(lf.version, tvb(0, 1))
    ht:add(lf.direction, tvb(1, 1))
    local flags = ht:add(lf.flags, tvb(2, 1))
    flags:add(lf.masked, tvb(2, 1))
    flags:add(lf.cut, tvb(2, 1))
    ht:add(lf.header_length, tvb(3, 1))
    ht:add_le(lf.speed, tvb(4, 4))
    local speed = tvb(4, 4):le_uint()
    pinfo.cols.src = direction == ToScale and "host" or "scale"
    pinfo.cols.dst = direction == ToScale and "scale" or "host"
    local body = tvb(hlen):tvb()
    local n = body:len()
    local first = n > 0 and body(0, 1):uint() or -1
    local subtree = tree:add(kalto, body())
    local key = "serial"
    if first == 0x03 and n >= DecodableBytes then
        ht:add(lf.packet, body())
        local frame = decode_packet(body, 0):tvb("Decoded frame")
        dissect_unit(frame, pinfo, subtree, direction, key)
    elseif (first == 0x02 or first == 0x55) and direction == FromScale then
        dissect_unit(body, pinfo, subtree, direction, key)
    else
        ht:add(first == 0x03 and lf.packet or lf.other, body())
        if first == 0x03 then ht:add_proto_expert_info(ex.cut) end
        subtree:add(f.direction, body(0, 0), direction):set_generated()
        subtree:add(f.kind, body(0, 0), KindOther):set_generated()
        pinfo.cols.info:set(string.format("%d other bytes%s", n, first == 0x03 and " (packet cut short)" or ""))
    end
    pinfo.cols.info:append(string.format(" @%d baud", speed))
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, line)
