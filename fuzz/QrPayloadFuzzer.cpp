// QR codes: the station a code's text names follows the payload rule, and a
// short text drawn as a code reads back as that text.
#include "FuzzSupport.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/StationRecord.h"
#include "platform/qr/QrCodeDecoder.h"
#include "platform/qr/QrCodeWriter.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  const std::string code(Fuzz::Text(data, size));
  static const std::vector<std::shared_ptr<Data::StationRecord>> stations = [] {
    std::vector<std::shared_ptr<Data::StationRecord>> list;
    for (const char* id : {"001", "002", "17"}) {
      auto s = std::make_shared<Data::StationRecord>();
      s->stationID = std::string(id);
      list.push_back(s);
    }
    return list;
  }();
  if (const auto station = ARCalibration::ARCalibrationManager::StationForQRCode(code, stations))
    MIRVEL_FUZZ_CHECK(code.find(station->stationID.Text()) != std::string::npos,
                      "a code names a station whose id it does not hold");

  // Drawing and reading a code costs milliseconds; short texts only.
  if (size == 0 || size > 48) return 0;
  const auto picture = Platform::Qr::EncodeQrPicture(code, {.moduleScale = 2});
  if (!picture) return 0;
  const auto read = Platform::Qr::DecodeQrCode(picture->rgba, picture->width, picture->height,
                                               Platform::Qr::QrPixelLayout::RGBA, {.autoRotate = false, .tryHarder = false});
  // Texts that are not UTF-8 travel as bytes a reader may show otherwise.
  bool ascii = true;
  for (const unsigned char c : code) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) MIRVEL_FUZZ_CHECK(read && *read == code, "a drawn code reads back as another text: " + code);
  return 0;
}
