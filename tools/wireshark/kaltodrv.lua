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
-- Vocabulary

local command_names = {
    [2] = "hotkey page", [11] = "items", [14] = "session and memory", [89] = "nutrition table",
    [98] = "message", [114] = "message record", [120] = "message presence block",
    [122] = "long message continuation", [128] = "item nutrition clear", [129] = "item nutrition",
    [132] = "sales closing", [136] = "sale block",
}
local session_arguments = {
    [1] = "login", [2] = "logout", [3] = "block read", [4] = "memory clear",
    [17] = "before the message presence blocks", [128] = "sale count",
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
    if p(0, 1):uint() == 0xFF then
        tree:add(f.end_mark, p(0, 1), true)
        summary.text = "end of item memory"
        return true
    end
    for i = 0, 3 do
        local o = i * 64
        local r = p(o, 64)
        if p(o, 1):uint() == 0xFF then
            tree:add(f.plu_empty, p(o, 1), i + 1)
        else
            local number = bcd(p, o + 36, 3)
            local price = bcd(p, o + 43, 4)
            local name = text(p, o, 36)
            local item = tree:add(f.plu, r)
            item:set_text(string.format("Item %d: %s, %s", number, name, money(price)))
            item:add(f.plu_number, p(o + 36, 3), number)
            item:add(f.plu_name, p(o, 36), name)
            item:add(f.plu_price, p(o + 43, 4), price)
            item:add(f.plu_price_text, p(o + 43, 4), money(price))
            item:add(f.plu_unit, p(o + 47, 1))
            item:add(f.plu_qty_unit, p(o + 47, 1))
            item:add(f.plu_department, p(o + 41, 1), bcd(p, o + 41, 1))
            item:add(f.plu_barcode, p(o + 42, 1))
            item:add(f.plu_lock, p(o + 42, 1))
            item:add(f.plu_shelf, p(o + 48, 2), sign_magnitude(p(o + 48, 1):uint(), p(o + 49, 1):uint()))
            item:add(f.plu_message, p(o + 50, 2), p(o + 50, 2):le_uint())
            item:add(f.plu_tare, p(o + 56, 3), bcd(p, o + 56, 3))
            item:add(f.plu_code, p(o + 59, 5), bcd_digits(p, o + 59, 5))
            if number ~= 0 or name ~= "" then table.insert(numbers, tostring(number)) end
        end
    end
    summary.text = "items " .. table.concat(numbers, ",")
end

local function decode_hotkeys(p, tree, page, summary)
    tree:add(f.hotkey_page, p(0, 0), page)
    local n = 0
    for k = 0, 83 do
        local plu = bcd(p, 3 * k, 3)
        if plu > 0 then
            local key = tree:add(f.hotkey_key, p(3 * k, 3), page * 84 + k + 1)
            key:add(f.hotkey_plu, p(3 * k, 3), plu)
            n = n + 1
        end
    end
    summary.text = string.format("hotkey page %d, %d keys set", page, n)
end

-- The image's text as it reads back (line breaks as CR LF).
local function decode_message_image(p)
    local raw = p:raw(7, 249)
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
    tree:add(f.message_text, p(7, 249), msg)
    tree:add(f.message_lines, p(0, 7), breaks)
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
    for k = 0, 1 do
        local o = 128 * k
        local plu = bcd(p, o + 3, 3)
        local total = bcd(p, o + 10, 5)
        if plu ~= 0 or total ~= 0 then
            local name = text(p, o + 32, 36)
            local s = tree:add(f.sale, p(o, 128))
            s:set_text(string.format("Sale %d: item %d %s, total %s", 2 * block + k + 1, plu, name, money(total)))
            s:add(f.sale_user, p(o, 3), bcd(p, o, 3))
            s:add(f.sale_plu, p(o + 3, 3), plu)
            s:add(f.sale_unit_price, p(o + 6, 4), bcd(p, o + 6, 4))
            s:add(f.sale_total, p(o + 10, 5), total)
            s:add(f.sale_total_text, p(o + 10, 5), money(total))
            s:add(f.sale_unit, p(o + 15, 1))
            s:add(f.sale_clerk, p(o + 15, 1))
            s:add(f.sale_weight, p(o + 16, 2))
            s:add(f.sale_time, p(o + 18, 6), sale_time(p, o + 18))
            s:add(f.sale_rebate, p(o + 24, 1))
            s:add(f.sale_online, p(o + 25, 6), sale_time(p, o + 25))
            s:add(f.sale_quantity, p(o + 31, 1))
            s:add(f.sale_name, p(o + 32, 36), name)
            table.insert(totals, money(total))
        end
    end
    summary.text = string.format("sale block %d, totals %s", block, table.concat(totals, ","))
end

local function decode_status(p, tree, summary)
    local mark = p:raw(29, 4)
    if mark:lower() == "{wei" then
        local field = p:raw(36, 8)
        local reading = field:reverse()
        local minus = reading:find("-", 1, true)
        if minus and minus >= 3 then reading = "-" .. reading:sub(1, minus - 1) end
        reading = reading:gsub("%z.*$", "")
        local shown = reading:gsub("^%s+", ""):gsub("%s+$", "")
        tree:add(f.weight_field, p(36, 8), field:gsub("%z", " "))
        tree:add(f.weight, p(36, 8), shown)
        summary.text = shown == "" and "weight: none shown (unstable)" or ("weight " .. shown)
    else
        summary.text = "status block without weight mark"
    end
    if p(9, 1):uint() == 0xAB then
        tree:add(f.capacity, p(10, 2), p(10, 2):uint())
    end
end

local function decode_nutrition_table(p, tree, summary)
    for i = 0, 11 do
        local o = 16 * i
        tree:add(f.nutrient, p(o, 16), string.format("%d: %s (unit %d)", p(o, 1):uint(), text(p, o + 1, 14),
                                                     p(o + 15, 1):uint()))
    end
    summary.text = "nutrition table"
end

local function decode_plu_nutrition(p, tree, summary)
    local numbers = {}
    for r = 0, 3 do
        local n = bcd(p, 64 * r, 3)
        tree:add(f.nutrition_plu, p(64 * r, 3), n)
        table.insert(numbers, tostring(n))
    end
    summary.text = "nutrition of items " .. table.concat(numbers, ",")
end

local function decode_login(p, tree, summary, argument)
    local code = p:raw(0, 4)
    local masked = code == "\255\255\255\255"
    tree:add(f.login_code, p(0, 4), masked and "masked by the capture" or "present (not shown)")
    if argument == 1 then
        local t = string.format("20%02d-%02d-%02d %02d:%02d:%02d", bcd_pair(p(4, 1):uint()), bcd_pair(p(5, 1):uint()),
                                bcd_pair(p(6, 1):uint()), bcd_pair(p(7, 1):uint()), bcd_pair(p(8, 1):uint()),
                                bcd_pair(p(9, 1):uint()))
        tree:add(f.login_time, p(4, 6), t)
        tree:add(f.login_speed, p(10, 1))
        tree:add(f.login_broadcast, p(11, 1))
        summary.text = string.format("login, clock %s, speed %s", t, speeds[p(10, 1):uint()] or "?")
    else
        summary.text = "logout"
    end
end

-- What a request asks; info describes it for its reply.
local function decode_request(command, argument, p, tree, summary)
    if command == 11 then
        decode_plu_block(p, tree, summary)
    elseif command == 2 then
        decode_hotkeys(p, tree, (argument - 1016) % 65536, summary)
    elseif command == 98 then
        decode_message(p, tree, argument, summary)
    elseif command == 89 then
        decode_nutrition_table(p, tree, summary)
    elseif command == 129 then
        decode_plu_nutrition(p, tree, summary)
    elseif command == 14 and (argument == 1 or argument == 2) then
        decode_login(p, tree, summary, argument)
    elseif command == 14 and argument == 3 then
        local block = p(0, 2):le_uint()
        if block == 0x0FFF then
            summary.text = "status block request"
        else
            tree:add(f.block, p(0, 2), block)
            tree:add(f.area, p(2, 1))
            summary.text = string.format("read block %d of area 0x%02X", block, p(2, 1):uint())
        end
    elseif command == 14 and argument == 4 then
        local first = p:raw(0, 5)
        local what = first == "\4\4\4\4\4" and "item memory" or
                     (first == "\48\3\244\3\0" and "message memory" or "unknown memory")
        tree:add(f.clear, p(0, 5), what)
        summary.text = "clear " .. what
    elseif command == 136 then
        summary.text = string.format("sale block %d", argument)
    elseif command == 114 then
        summary.text = string.format("message record %d", argument)
    elseif command == 122 then
        summary.text = string.format("continuation frame %d", argument)
    elseif command == 120 then
        summary.text = string.format("presence block %d", argument)
    else
        summary.text = command_names[command] or "command " .. command
    end
end

-- Decodes a data reply by the request it answers. Returns true for a reply that says "nothing
-- here" (an end of memory).
local function decode_reply(req, p, tree, summary)
    local command, argument, rp = req.command, req.argument, req.payload
    if command == 14 and argument == 3 then
        local block = rp:byte(1) + 256 * rp:byte(2)
        local area = rp:byte(3)
        if block == 0x0FFF then
            decode_status(p, tree, summary)
        elseif area == 0x80 then
            tree:add(f.block, p(0, 0), block)
            return decode_plu_block(p, tree, summary)
        elseif area == 0 and block >= 1016 and block <= 1018 then
            decode_hotkeys(p, tree, block - 1016, summary)
        else
            summary.text = string.format("block %d", block)
        end
    elseif command == 14 and argument == 128 then
        local count = p(4, 4):int()
        tree:add(f.sale_count, p(4, 4), count)
        summary.text = string.format("%d sale records held", count)
    elseif command == 136 then
        decode_sale_block(p, tree, argument, summary)
    elseif command == 114 then
        if p(0, 1):uint() == 0 and p(1, 1):uint() == 0 and p(2, 1):uint() > p(3, 1):uint() then
            tree:add(f.message_next, p(4, 2), p(4, 2):le_uint())
            summary.text = string.format("message %d is long, from frame %d", argument + 1, p(4, 2):le_uint())
        else
            decode_message(p, tree, argument + 1, summary)
        end
    elseif command == 122 then
        if p:raw(0, 6) == "\255\255\255\255\255\255" then
            tree:add(f.end_mark, p(0, 6), true)
            summary.text = "no such continuation frame"
            return true
        end
        tree:add(f.message_total, p(0, 2), p(0, 2):le_uint())
        summary.text = string.format("continuation frame %d", argument)
    elseif command == 120 then
        local n = 0
        for i = 0, 255 do
            local b = p(i, 1):uint()
            while b > 0 do n = n + b % 2; b = math.floor(b / 2) end
        end
        tree:add(f.message_present, p(0, 256), n)
        summary.text = string.format("presence block %d: %d messages", argument, n)
    else
        summary.text = "data"
    end
    return false
end

-- A data reply that says "nothing here": the end mark of a memory read, or of a long message.
local function says_no_data(req, ftvb)
    if req.command == 14 and req.argument == 3 and req.payload:byte(3) == 0x80 then
        return ftvb(3, 1):uint() == 0xFF
    end
    if req.command == 122 then return ftvb:raw(3, 6) == "\255\255\255\255\255\255" end
    return false
end

---------------------------------------------------------------------------------------------
-- One frame, request or reply, from a datagram or a decoded packet

local function describe(command, argument)
    local name = command_names[command] or ("command " .. command)
    if command == 14 then name = session_arguments[argument] or ("session " .. argument) end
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
