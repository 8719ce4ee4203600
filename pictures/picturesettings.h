#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace kv::settings {
class AppSettings;
class TYqRegistry;
}

// The settings of the picture functions: one named value of the settings store each, edited as a whole
// in the picture settings window and read one by one by the picture operations.
namespace kv::pictures {

namespace keys {
// Picture banks
inline const QString BeeldVeilenFH = QStringLiteral("BeeldVeilenFH");
inline const QString BeeldVeilenPlantion = QStringLiteral("BeeldVeilenPlantion");
inline const QString BeeldUNNLD = QStringLiteral("BeeldUNNLD");
inline const QString BeeldPWNLD = QStringLiteral("BeeldPWNLD");
inline const QString BeeldUNPlantion = QStringLiteral("BeeldUNPlantion");
inline const QString BeeldPWPlantion = QStringLiteral("BeeldPWPlantion");
inline const QString WSDlocNaaldwijk = QStringLiteral("WSDlocNaaldwijk");
inline const QString WSDlocPlantion = QStringLiteral("WSDlocPlantion");
inline const QString CheckBeeldBankCount = QStringLiteral("CheckBeeldBankCount");
inline const QString EABautoSend = QStringLiteral("EABautoSend");
inline const QString UnknownIRNAction = QStringLiteral("UnknownIRNAction");
inline const QString ExpiredWarnDaysMargin = QStringLiteral("ExpiredWarnDaysMargin");
// Photo service
inline const QString StandaardFotodienstFH = QStringLiteral("StandaardFotodienstFH");
inline const QString StandaardFotodienstFHA = QStringLiteral("StandaardFotodienstFHA");
// New pictures and supply notes
inline const QString StdCategoryIndex = QStringLiteral("StdCategoryIndex");
inline const QString StdSubjectIndex = QStringLiteral("StdSubjectIndex");
inline const QString ImageStdDaysValid = QStringLiteral("ImageStdDaysValid");
inline const QString NewImagesAutoSendStatus = QStringLiteral("NewImagesAutoSendStatus");
inline const QString NoSetSentStatus = QStringLiteral("NoSetSentStatus");
inline const QString Stdpereenheidimage = QStringLiteral("Stdpereenheidimage");
inline const QString AVBimageFilteronArtikelCode = QStringLiteral("AVBimageFilteronArtikelCode");
inline const QString AVBimageFilteronData = QStringLiteral("AVBimageFilteronData");
inline const QString AutoCopyPartijDataToImages = QStringLiteral("AutoCopyPartijDataToImages");
inline const QString ConfirmSetProdCodeFromAVB = QStringLiteral("ConfirmSetProdCodeFromAVB");
inline const QString AutoAVBProdCode = QStringLiteral("AutoAVBProdCode");
inline const QString CopySKsToAVB = QStringLiteral("CopySKsToAVB");
inline const QString CopyAantalpereenhToAVB = QStringLiteral("CopyAantalpereenhToAVB");
inline const QString ShowBeeldenFormAfterSnelcode = QStringLiteral("ShowBeeldenFormAfterSnelcode");
inline const QString ShowBeeldenFormAfterSnelcodeGPonly = QStringLiteral("ShowBeeldenFormAfterSnelcodeGPonly");
// Camera
inline const QString CameraSource = QStringLiteral("CameraSource");
inline const QString CaptureSource = QStringLiteral("CaptureSource");
inline const QString CameraVolgNr = QStringLiteral("CameraVolgNr");
inline const QString VideoFormatIndex = QStringLiteral("VideoFormatIndex");
inline const QString DirectShowCaptureWidth = QStringLiteral("DirectShowCaptureWidth");
inline const QString DirectShowCaptureHeight = QStringLiteral("DirectShowCaptureHeight");
inline const QString AutoCapture = QStringLiteral("AutoCapture");
inline const QString DirectCapture = QStringLiteral("DirectCapture");
// Display, processing, storage
inline const QString BeeldShowToolbarCaptions = QStringLiteral("BeeldShowToolbarCaptions");
inline const QString EditOriginal = QStringLiteral("EditOriginal");
inline const QString ImageEditAutoSave = QStringLiteral("ImageEditAutoSave");
inline const QString KeepOriginal = QStringLiteral("KeepOriginal");
inline const QString SizeandDPIinfo = QStringLiteral("SizeandDPIinfo");
inline const QString EABImageIDinfo = QStringLiteral("EABImageIDinfo");
inline const QString HorMaxRes = QStringLiteral("HorMaxRes");
inline const QString VerMaxRes = QStringLiteral("VerMaxRes");
inline const QString HorDpi = QStringLiteral("HorDpi");
inline const QString VerDpi = QStringLiteral("VerDpi");
inline const QString JPEGquality = QStringLiteral("JPEGquality");
inline const QString ResampleFilterIndex = QStringLiteral("ResampleFilterIndex");
inline const QString ImagesInBU = QStringLiteral("ImagesInBU");
inline const QString ImagesTableLocal = QStringLiteral("ImagesTableLocal");
inline const QString DbaseImagesPath = QStringLiteral("DbaseImagesPath");
// Folders
inline const QString ImagesImportPath = QStringLiteral("ImagesImportPath");
inline const QString ImagesImportboxCloseClearSelected = QStringLiteral("ImagesImportboxCloseClearSelected");
inline const QString ImagesPostboxPath = QStringLiteral("ImagesPostboxPath");
inline const QString ImagesPostboxOpenClearAll = QStringLiteral("ImagesPostboxOpenClearAll");
inline const QString ImagesPostboxCloseClearSelected = QStringLiteral("ImagesPostboxCloseClearSelected");
inline const QString ImagesPostboxCloseClearAll = QStringLiteral("ImagesPostboxCloseClearAll");
inline const QString ImagesPostboxRefreshInterval = QStringLiteral("ImagesPostboxRefreshInterval");
// Overlays
inline const QString StdImageAutoLogo = QStringLiteral("StdImageAutoLogo");
inline const QString StdImageAutoCloseup = QStringLiteral("StdImageAutoCloseup");
inline const QString AutoSelectLogoByAanvoerdernr = QStringLiteral("AutoSelectLogoByAanvoerdernr");
inline const QString StdImageAutoText = QStringLiteral("StdImageAutoText");
inline const QString StdImageText = QStringLiteral("StdImageText");
inline const QString StdImageTextPositionIndex = QStringLiteral("StdImageTextPositionIndex");
inline const QString StdImageTextMargin = QStringLiteral("StdImageTextMargin");
inline const QString StdImageFontName = QStringLiteral("StdImageFontName");
inline const QString StdImageFontSize = QStringLiteral("StdImageFontSize");
inline const QString StdImageFontBold = QStringLiteral("StdImageFontBold");
inline const QString StdImageFontItalic = QStringLiteral("StdImageFontItalic");
inline const QString StdImageFontUnderline = QStringLiteral("StdImageFontUnderline");
inline const QString StdImageFontColor = QStringLiteral("StdImageFontColor");
inline const QString StdImageTextBackgroundColor = QStringLiteral("StdImageTextBackgroundColor");
inline const QString StdImageTextBackgroundTrans = QStringLiteral("StdImageTextBackgroundTrans");
// Hidden
inline const QString TNindication = QStringLiteral("TNindication");
inline const QString UseCameraWIAgui = QStringLiteral("UseCameraWIAgui");
inline const QString NoShootButImport = QStringLiteral("NoShootButImport");
// Start-up question answered
inline const QString SettingsSet_QO = QStringLiteral("SettingsSet_QO");

// The standard sort characteristic n (1..4) of new pictures.
QString StdSKimage(int n);
// The logo ("StdImageLogo") and close-up ("StdImageCloseup") keys: prefix + suffix.
inline const QString LogoPrefix = QStringLiteral("StdImageLogo");
inline const QString CloseupPrefix = QStringLiteral("StdImageCloseup");
inline const QString TextPrefix = QStringLiteral("StdImageText");
} // namespace keys

// Where the folder settings point when nothing is stored.
struct PictureFolderDefaults
{
    QString pictures; // the standard picture folder (beelden/ in the documents folder)
    QString imports;  // the user's pictures folder
    QString postbox;  // beeldenpostbus/ in the documents folder
};

class PictureSettings
{
public:
    enum class Kind { Bool, Integer, Float, String };

    struct Definition
    {
        QString key;
        Kind kind = Kind::Bool;
        QVariant defaultValue;
        bool login = false;   // a picture-bank login: kept by the standard settings
        bool secret = false;  // stored enciphered
        bool trimmed = false; // stored without leading and trailing blanks
        bool folder = false;  // default from PictureFolderDefaults
    };

    // Every setting of the window with its kind and built-in default (folder defaults empty).
    static const std::vector<Definition>& definitions();
    // Any setting the picture code reads: those of the window and those derived from its choices.
    static const Definition* definition(const QString& key);
    // The built-in default of key (folder keys: from folders).
    static QVariant defaultValue(const QString& key, const PictureFolderDefaults& folders = {});

    // Single reads with the built-in default, for the picture operations.
    static bool readBool(const kv::settings::TYqRegistry& reg, const QString& key);
    static int readInt(const kv::settings::TYqRegistry& reg, const QString& key);
    static double readFloat(const kv::settings::TYqRegistry& reg, const QString& key);
    static QString readString(const kv::settings::TYqRegistry& reg, const QString& key);
    // A picture-bank password: enciphered, or plain as earlier versions stored it.
    static QString readSecret(const kv::settings::AppSettings& app, const QString& key);

    explicit PictureSettings(PictureFolderDefaults folders = {});

    // Reads every setting. standard: the values without the company level of the store's key (normally
    // the built-in defaults), and the bank logins stay as they are.
    void load(kv::settings::AppSettings& app, bool standard);
    // Writes every setting; throws kv::settings::SettingsError when the store cannot be written.
    void save(kv::settings::AppSettings& app) const;

    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double floatValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    const PictureFolderDefaults& folders() const { return m_folders; }

private:
    PictureFolderDefaults m_folders;
    QHash<QString, QVariant> m_values; // by lower-case key
};

// The built-in picture-bank service locations.
QString defaultFloraHollandBankLocation();
QString defaultPlantionBankLocation();

} // namespace kv::pictures
