#pragma once

#include "platform/settings/settingkey.h"

// The picture settings: the archive, the pictures of a partij, the upload on OK, the picture banks, the photo
// service, the camera, the overlays and the folders. The picture settings window edits them as a whole
// (kv::pictures::PictureSettings::definitions()).
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

// --- The archive ---
inline constexpr BoolKey ImagesTableLocal{"ImagesTableLocal", false};
inline constexpr StringKey DbaseImagesPath{"DbaseImagesPath", ""}; // read with the default pictures folder
inline constexpr IntKey ImageStdDaysValid{"ImageStdDaysValid", 7};
inline constexpr BoolKey KeepOriginal{"KeepOriginal", false};
inline constexpr IntKey StdSubjectIndex{"StdSubjectIndex", -1};
inline constexpr IntKey StdCategoryIndex{"StdCategoryIndex", 4};
inline constexpr BoolKey EABImageIDinfo{"EABImageIDinfo", true};
inline constexpr BoolKey SizeandDPIinfo{"SizeandDPIinfo", true};
// A new picture is marked to be sent; only the program sets the sent state.
inline constexpr BoolKey NewImagesAutoSendStatus{"NewImagesAutoSendStatus", true};
inline constexpr BoolKey NoSetSentStatus{"NoSetSentStatus", true};

// --- Display, editing and storage of pictures ---
inline constexpr BoolKey BeeldShowToolbarCaptions{"BeeldShowToolbarCaptions", true};
inline constexpr BoolKey EditOriginal{"EditOriginal", false};
inline constexpr BoolKey ImageEditAutoSave{"ImageEditAutoSave", false};
// The largest size and the resolution of an auction picture.
inline constexpr IntKey HorMaxRes{"HorMaxRes", 640};
inline constexpr IntKey VerMaxRes{"VerMaxRes", 640};
inline constexpr IntKey HorDpi{"HorDpi", 72};
inline constexpr IntKey VerDpi{"VerDpi", 72};
inline constexpr IntKey JPEGquality{"JPEGquality", 90};
// The filter a picture is made smaller with (an index of the window's list).
inline constexpr IntKey ResampleFilterIndex{"ResampleFilterIndex", 5};
// Kept behind hidden controls of the settings window.
inline constexpr BoolKey TNindication{"TNindication", true};
inline constexpr BoolKey UseCameraWIAgui{"UseCameraWIAgui", false};
inline constexpr BoolKey NoShootButImport{"NoShootButImport", false};

// --- Folders ---
// Both read with a folder of the user's as default.
inline constexpr StringKey ImagesImportPath{"ImagesImportPath", ""};
inline constexpr BoolKey ImagesImportboxCloseClearSelected{"ImagesImportboxCloseClearSelected", false};
inline constexpr StringKey ImagesPostboxPath{"ImagesPostboxPath", ""};
inline constexpr BoolKey ImagesPostboxOpenClearAll{"ImagesPostboxOpenClearAll", true};
inline constexpr BoolKey ImagesPostboxCloseClearSelected{"ImagesPostboxCloseClearSelected", false};
inline constexpr BoolKey ImagesPostboxCloseClearAll{"ImagesPostboxCloseClearAll", true};
// Seconds between two looks at the postbox folder.
inline constexpr FloatKey ImagesPostboxRefreshInterval{"ImagesPostboxRefreshInterval", 1.0};

// --- Camera ---
// 0 a web cam, 1 a camera or scanner through SANE, 2 a Canon camera; the device (an index of the list) and
// its number among alike devices.
inline constexpr IntKey CameraSource{"CameraSource", 0};
inline constexpr IntKey CaptureSource{"CaptureSource", 0};
inline constexpr IntKey CameraVolgNr{"CameraVolgNr", 0};
// The web cam's picture size: the chosen format (an index of its list) and its size, written with it.
inline constexpr IntKey VideoFormatIndex{"VideoFormatIndex", 0};
inline constexpr IntKey DirectShowCaptureWidth{"DirectShowCaptureWidth", 0};
inline constexpr IntKey DirectShowCaptureHeight{"DirectShowCaptureHeight", 0};
inline constexpr BoolKey AutoCapture{"AutoCapture", false};
inline constexpr BoolKey DirectCapture{"DirectCapture", false};

// --- Overlays ---
// Where an overlay goes on a picture: the corner (0 bottom left, 1 bottom right, 2 top left, 3 top right) and
// its distance to the edges in pixels.
struct OverlayPlaceKeys
{
    IntKey positionIndex;
    IntKey margin;
};
// A picture put on a picture (the logo, the close-up): added by itself to a new picture or not, its place,
// the box it is fitted into (0: its own size), its shadow and its border. Colours as stored colour values.
struct PictureOverlayKeys
{
    BoolKey automatic;
    OverlayPlaceKeys place;
    IntKey width;
    IntKey height;
    BoolKey shadow;
    IntKey shadowRadius;
    IntKey shadowXoff;
    IntKey shadowYoff;
    IntKey shadowColor;
    IntKey borderWidth;
    IntKey borderColor;
};
inline constexpr PictureOverlayKeys StdImageLogo{
    {"StdImageAutoLogo", false},
    {{"StdImageLogoPositionIndex", 0}, {"StdImageLogoMargin", 4}},
    {"StdImageLogoWidth", 200},
    {"StdImageLogoHeight", 200},
    {"StdImageLogoShadow", false},
    {"StdImageLogoShadowRadius", 5},
    {"StdImageLogoShadowXoff", 4},
    {"StdImageLogoShadowYoff", 4},
    {"StdImageLogoShadowColor", 0},
    {"StdImageLogoBorderWidth", 0},
    {"StdImageLogoBorderColor", 0}};
inline constexpr PictureOverlayKeys StdImageCloseup{
    {"StdImageAutoCloseup", false},
    {{"StdImageCloseupPositionIndex", 1}, {"StdImageCloseupMargin", 4}},
    {"StdImageCloseupWidth", 150},
    {"StdImageCloseupHeight", 150},
    {"StdImageCloseupShadow", false},
    {"StdImageCloseupShadowRadius", 5},
    {"StdImageCloseupShadowXoff", 4},
    {"StdImageCloseupShadowYoff", 4},
    {"StdImageCloseupShadowColor", 0},
    {"StdImageCloseupBorderWidth", 0},
    {"StdImageCloseupBorderColor", 0}};
// With several logos of a supplier: the one of the supplier number without asking.
inline constexpr BoolKey AutoSelectLogoByAanvoerdernr{"AutoSelectLogoByAanvoerdernr", true};
// The text overlay: its text, place and font.
inline constexpr BoolKey StdImageAutoText{"StdImageAutoText", false};
inline constexpr StringKey StdImageText{"StdImageText", ""};
inline constexpr OverlayPlaceKeys StdImageTextPlace{{"StdImageTextPositionIndex", 2}, {"StdImageTextMargin", 4}};
inline constexpr StringKey StdImageFontName{"StdImageFontName", "Arial"};
inline constexpr IntKey StdImageFontSize{"StdImageFontSize", 14};
inline constexpr BoolKey StdImageFontBold{"StdImageFontBold", false};
inline constexpr BoolKey StdImageFontItalic{"StdImageFontItalic", false};
inline constexpr BoolKey StdImageFontUnderline{"StdImageFontUnderline", false};
inline constexpr IntKey StdImageFontColor{"StdImageFontColor", 0};
inline constexpr IntKey StdImageTextBackgroundColor{"StdImageTextBackgroundColor", 0xFFFFFF};
inline constexpr BoolKey StdImageTextBackgroundTrans{"StdImageTextBackgroundTrans", true};

// --- Pictures of a partij ---
inline constexpr BoolKey AVBimageFilteronArtikelCode{"AVBimageFilteronArtikelCode", true};
inline constexpr BoolKey AVBimageFilteronData{"AVBimageFilteronData", false};
inline constexpr BoolKey ConfirmSetProdCodeFromAVB{"ConfirmSetProdCodeFromAVB", true};
inline constexpr BoolKey CopySKsToAVB{"CopySKsToAVB", false};
inline constexpr BoolKey CopyAantalpereenhToAVB{"CopyAantalpereenhToAVB", false};
inline constexpr BoolKey AutoAVBProdCode{"AutoAVBProdCode", true};
inline constexpr BoolKey AutoCopyPartijDataToImages{"AutoCopyPartijDataToImages", true};
// Sort characteristics 1 to 4 and the count per unit a new picture gets.
inline constexpr StringKey StdSKimage[4] = {
    {"StdSK1image", ""}, {"StdSK2image", ""}, {"StdSK3image", ""}, {"StdSK4image", ""}};
inline constexpr StringKey Stdpereenheidimage{"Stdpereenheidimage", ""};
inline constexpr BoolKey ShowBeeldenFormAfterSnelcode{"ShowBeeldenFormAfterSnelcode", false};
inline constexpr BoolKey ShowBeeldenFormAfterSnelcodeGPonly{"ShowBeeldenFormAfterSnelcodeGPonly", false};

// --- On OK of a note ---
// A picture not in the archive: 0 stop, 1 warn and leave it out, 2 leave it out silently.
inline constexpr IntKey UnknownIRNAction{"UnknownIRNAction", 1};
// A picture whose validity ends less than this many days after the sale date gives a warning.
inline constexpr IntKey ExpiredWarnDaysMargin{"ExpiredWarnDaysMargin", 2};
// Non-zero: the upload runs without waiting for the user.
inline constexpr IntKey EABautoSend{"EABautoSend", 0};

// --- Picture banks ---
// The banks a picture is sent to.
inline constexpr BoolKey BeeldVeilenFH{"BeeldVeilenFH", true};
inline constexpr BoolKey BeeldVeilenPlantion{"BeeldVeilenPlantion", false};
// The logins; the passwords enciphered (an earlier version's plain text is read as it stands).
inline constexpr StringKey BeeldUNNLD{"BeeldUNNLD", ""};
inline constexpr SecretKey BeeldPWNLD{"BeeldPWNLD"};
inline constexpr StringKey BeeldUNPlantion{"BeeldUNPlantion", ""};
inline constexpr SecretKey BeeldPWPlantion{"BeeldPWPlantion"};
// The Plantion bank's service location (FloraHolland's: WSDlocNaaldwijk, generalkeys.h). A deployment value:
// the reserved ".invalid" domain reaches nothing until the real host is set.
inline constexpr StringKey WSDlocPlantion{
    "WSDlocPlantion", "https://beeldbank.plantion.invalid/cgi-bin/jsmproxy.exe?service=ImageService"};
// Ask the bank for the number of pictures before fetching them.
inline constexpr BoolKey CheckBeeldBankCount{"CheckBeeldBankCount", false};
// The host (and port) of each bank's service; the service paths are built in. Empty: nothing is sent.
inline constexpr StringKey BeeldbankHostFH{"BeeldbankHostFH", ""};
inline constexpr StringKey BeeldbankHostPlantion{"BeeldbankHostPlantion", ""};
// A CA certificate file the banks' certificates are checked against; empty: the system's store.
inline constexpr StringKey BeeldbankCAfile{"BeeldbankCAfile", ""};

// --- Photo service ---
inline constexpr BoolKey StandaardFotodienstFHA{"StandaardFotodienstFHA", false};
inline constexpr BoolKey StandaardFotodienstFH{"StandaardFotodienstFH", false};
// The service's address per location.
inline constexpr StringKey FotoDienstFHAEmail{"FotoDienstFHAEmail", ""};
inline constexpr StringKey FotoDienstNLDEmail{"FotoDienstNLDEmail", ""};
inline constexpr StringKey FotoDienstRBGEmail{"FotoDienstRBGEmail", ""};
inline constexpr StringKey FotoDienstBLWEmail{"FotoDienstBLWEmail", ""};
inline constexpr StringKey FotoDienstZONEmail{"FotoDienstZONEmail", ""};
inline constexpr StringKey FotoDienstELDEmail{"FotoDienstELDEmail", ""};
inline constexpr StringKey FotoDienstVRMEmail{"FotoDienstVRMEmail", ""};

} // namespace kv::keys
