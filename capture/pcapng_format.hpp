#pragma once
// The pcapng blocks and options our captures use, and the header of a serial unit.
//
// A capture holds one section (host byte order is little-endian in every file we write), one
// interface per channel that was seen, and one enhanced packet block per wire unit, stamped in
// microseconds since 1970 (UTC):
//   - UDP: link type RAW (101), each datagram as an IPv4 packet with its UDP header, the real
//     addresses and ports, the IP header sum filled in and the UDP sum left 0 (none);
//   - serial: link type USER0 (147), each unit (a packet, an acknowledgement or refusal byte, or a
//     run of other bytes) behind this 8-byte header:
//
//       offset size  field
//       0      1     version, 1
//       1      1     direction: 0 host to scale, 1 scale to host
//       2      1     flags: bit 0 the login code is masked, bit 1 the unit was cut short
//                    (a packet that ended before its end byte)
//       3      1     header length, 8
//       4      4     line speed in baud, low byte first
//       8      ...   the bytes as they crossed the line
//
// The login code of login and logout frames is replaced by FF FF FF FF in both kinds (a value no
// packed-decimal code can take) and the frame's sum moved by the same amount, so its check gives
// the same verdict as on the wire and the sum tells nothing about the code.
#include <cstddef>
#include <cstdint>

namespace kalto::pcapng {

inline constexpr uint32_t BlockSectionHeader = 0x0A0D0D0A;
inline constexpr uint32_t BlockInterface = 0x00000001;
inline constexpr uint32_t BlockEnhancedPacket = 0x00000006;
inline constexpr uint32_t ByteOrderMagic = 0x1A2B3C4D;
inline constexpr uint16_t VersionMajor = 1;
inline constexpr uint16_t VersionMinor = 0;

inline constexpr uint16_t OptionEnd = 0;
inline constexpr uint16_t OptionComment = 1;
inline constexpr uint16_t SectionUserApplication = 4;
inline constexpr uint16_t InterfaceName = 2;
inline constexpr uint16_t InterfaceDescription = 3;
inline constexpr uint16_t InterfaceTimeResolution = 9;
inline constexpr uint8_t MicrosecondResolution = 6;

inline constexpr uint16_t LinkTypeRawIp = 101;
inline constexpr uint16_t LinkTypeSerial = 147;  // LINKTYPE_USER0
inline constexpr uint32_t SnapLength = 65535;

// The serial unit's header.
inline constexpr uint8_t SerialHeaderVersion = 1;
inline constexpr std::size_t SerialHeaderSize = 8;
inline constexpr std::size_t SerialDirectionOffset = 1;
inline constexpr std::size_t SerialFlagsOffset = 2;
inline constexpr std::size_t SerialLengthOffset = 3;
inline constexpr std::size_t SerialSpeedOffset = 4;
inline constexpr uint8_t FlagCodeMasked = 0x01;
inline constexpr uint8_t FlagCutShort = 0x02;
inline constexpr uint8_t DirectionToScale = 0;
inline constexpr uint8_t DirectionFromScale = 1;

// The IPv4 and UDP headers in front of a datagram.
inline constexpr std::size_t Ipv4HeaderSize = 20;
inline constexpr std::size_t UdpHeaderSize = 8;
inline constexpr uint8_t ProtocolUdp = 17;

inline constexpr char MaskedComment[] = "login code masked";

}  // namespace kalto::pcapng
