/*
 * Decodes PTP datasets with Reader, a little-endian cursor whose failure sticks: once a read would
 * pass the end, that read and every later one return 0, and ok() stays false. Both parsers
 * therefore read all their fields in order and test ok() once at the end.
 */
#include "camera/ptpdataset.h"

namespace camera {

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray& data)
        : m_data(data)
    {
    }

    bool ok() const { return m_ok; }

    // Bytes are taken low byte first: 0x34 then 0x12 with width 2 give 0x1234.
    std::uint32_t read(int width)
    {
        if (!m_ok || m_pos + width > m_data.size()) {
            m_ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint32_t(std::uint8_t(m_data[m_pos + i])) << (8 * i);
        m_pos += width;
        return v;
    }

    void skip(qsizetype bytes)
    {
        if (!m_ok || m_pos + bytes > m_data.size())
            m_ok = false;
        else
            m_pos += bytes;
    }

    QList<std::uint16_t> codes()
    {
        const std::uint32_t count = read(4);
        QList<std::uint16_t> list;
        // The count is weighed against the bytes left before any code is read, so a corrupt count
        // such as 0xFFFFFFFF fails at once instead of looping; three codes need six bytes.
        if (!m_ok || qsizetype(count) * 2 > m_data.size() - m_pos) {
            m_ok = false;
            return list;
        }
        for (std::uint32_t i = 0; i < count; ++i)
            list << std::uint16_t(read(2));
        return list;
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

std::optional<PtpDeviceInfo> ReadPtpDeviceInfo(const QByteArray& data)
{
    Reader r(data);
    r.read(2); // standard version
    r.read(4); // vendor extension identifier
    r.read(2); // vendor extension version
    // Vendor extension description, a PTP string: a one-byte count of 16-bit characters, all
    // skipped.
    r.skip(qsizetype(r.read(1)) * 2);
    r.read(2); // functional mode
    PtpDeviceInfo info;
    info.operations = r.codes();
    info.events = r.codes();
    info.properties = r.codes();
    if (!r.ok())
        return std::nullopt;
    return info;
}

std::optional<QList<std::uint32_t>> ReadPtpPropertyValues(const QByteArray& data, int width)
{
    Reader r(data);
    r.read(2); // property code
    r.read(2); // data type
    r.read(1); // get/set
    r.read(width); // factory default
    r.read(width); // current value
    r.read(1);     // form flag
    const std::uint32_t count = r.read(2);
    QList<std::uint32_t> values;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i)
        values << r.read(width);
    if (!r.ok())
        return std::nullopt;
    return values;
}

} // namespace camera
