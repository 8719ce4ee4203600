// libFuzzer target for the mail parser and the segment helpers, built by hand with clang:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -I. -Ibuild/generated \
//     tests/messaging/fuzz/mailparse_fuzzer.cpp platform/mail/mimemessage.cpp messaging/edifactsegments.cpp \
//     platform/dialogs.cpp platform/progress.cpp platform/messagetexts.cpp platform/varianttypes.cpp \
//     $(pkg-config --cflags --libs Qt6Core Qt6Gui gmime-3.0) -o build/mailparse_fuzzer
//   build/mailparse_fuzzer -max_total_time=300 tests/messaging/data/mails
#include "messaging/edifactsegments.h"
#include "platform/mail/mimemessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const kv::mail::ReceivedMail mail = kv::mail::parseMail(input);
    kv::mail::safeFileName(mail.attachmentName);
    const QStringList segments = kv::messaging::SplitSegments(QString::fromLatin1(input));
    for (const QString& segment : segments.mid(0, 20)) {
        if (segment.isEmpty())
            continue;
        for (int e = 0; e < 4; ++e)
            for (int c = -1; c < 3; ++c)
                kv::messaging::GetSegmentElement(segment, e, c);
        QDate date;
        QTime time;
        kv::messaging::DecodeDTM(segment, QString(), date, QDate(2000, 1, 1), QTime(0, 0), time, false);
        kv::messaging::FindSegment(segments, 0, segment.left(3), std::nullopt, QStringLiteral("UNT"));
    }
    return 0;
}
