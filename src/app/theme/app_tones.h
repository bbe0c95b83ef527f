#pragma once

#include <QRgb>

// Tones one feature uses for its own meaning (a stage's tint, a chart's series) beside the
// shared roles of AppColors, one namespace a feature (`DeliveryTones`, `InventoryTones`…).
// They live here so that no screen writes a colour as a number.

// -- widgets --

namespace WidgetTones {
// The slate of the layered card shadows; each layer sets its own alpha.
inline constexpr QRgb shadowSlate = 0xFF0F172A;
// One layer of a dashboard card's shadow (the slate at 5 of 255).
inline constexpr QRgb cardShadowLayer = 0x050F172A;
// The near-white of a row at rest, a hovered header and a panel's lower edge.
inline constexpr QRgb softFill = 0xFFFAFAFB;
inline constexpr QRgb panelFadeEnd = 0xFFFCFCFD;
// Black at 10 of 255 under a hovered dropdown option.
inline constexpr QRgb hoverShade = 0x0A000000;
// Black at 138 of 255 over the page while the narrow drawer is open.
inline constexpr QRgb drawerScrim = 0x8A000000;
// The warm badge of a blocking message (update required, feedback).
inline constexpr QRgb alertBadgeFill = 0xFFFFEFEA;
inline constexpr QRgb alertBadgeBorder = 0xFFFFD4C7;
} // namespace WidgetTones

namespace ToggleTones {
// The track's soft shadow layers and the knob's drop shadow (black at 8 and 22 of 255).
inline constexpr QRgb trackShadow = 0x08000000;
inline constexpr QRgb knobShadow = 0x16000000;
} // namespace ToggleTones

namespace ToastTones {
// The snack bar's charcoal when it carries no warning or error.
inline constexpr QRgb snackDefault = 0xFF323232;
} // namespace ToastTones

namespace ChartTones {
// The line chart's series when none is given, and its tooltip (text dark at 235 of 255).
inline constexpr QRgb defaultSeries = 0xFFF6D64A;
inline constexpr QRgb tooltipFill = 0xEB111827;
} // namespace ChartTones

namespace MapTones {
// The map's canvas while tiles load, its unavailable panel, and the zoom controls' frosted back.
inline constexpr QRgb canvas = 0xFFE9ECEF;
inline constexpr QRgb unavailableBackground = 0xFFF4F5F7;
inline constexpr QRgb controlsFill = 0xF5FFFFFF;
} // namespace MapTones

namespace RiderPickerTones {
// A rider out on a delivery or assigned one.
inline constexpr QRgb busy = 0xFFF59E0B;
} // namespace RiderPickerTones

namespace CropTones {
// The dim over the picture outside the crop (black at 34 % and 58 %), the thirds grid (white at
// 46 %) and the crop frame (white at 200 of 255).
inline constexpr QRgb previewDim = 0x56000000;
inline constexpr QRgb gridLine = 0x75FFFFFF;
inline constexpr QRgb outsideDim = 0x93000000;
inline constexpr QRgb frame = 0xC8FFFFFF;
} // namespace CropTones

// -- screens a to d --

namespace AnalyticsTones {
// The heading of the analytics error notice.
inline constexpr QRgb errorTitle = 0xFFB91C1C;
} // namespace AnalyticsTones

namespace AuthTones {
// The sign-in page's frosted chips and the icon badge's hairline.
inline constexpr QRgb chipEdge = 0xC8FFFFFF;
inline constexpr QRgb chipFill = 0x96FFFFFF;
inline constexpr QRgb badgeEdge = 0x12000000;
} // namespace AuthTones

namespace BranchSelectTones {
inline constexpr QRgb radioRing = 0xFFC4C9D2;
} // namespace BranchSelectTones

namespace DashboardTones {
// The orders and satisfaction tiles (revenue and cancelled use the success and danger roles).
inline constexpr QRgb ordersTint = 0xFFDBEAFE;
inline constexpr QRgb ratingTint = 0xFFFEF3C7;
inline constexpr QRgb rating = 0xFFD97706;
// One of the three layers of a metric card's shadow (black at 6 of 255).
inline constexpr QRgb metricShadowLayer = 0x06000000;
// The category slices after the first (which takes the brand yellow), in order.
inline constexpr QRgb categorySeries[] = {0xFFFF5722, 0xFF4CAF50, 0xFF2196F3, 0xFF9C27B0, 0xFF00BCD4, 0xFFFFC107, 0xFF795548};
} // namespace DashboardTones

namespace DeliveryTones {
inline constexpr QRgb dangerButtonBorder = 0xFFFFD4C7;
// The drop shadow of the rider details card on the map (black at 46 of 255).
inline constexpr QRgb detailsShadow = 0x2E000000;
} // namespace DeliveryTones

namespace DispatchTones {
// One of the four layers of an order card's shadow.
inline constexpr QRgb shadowLayer = 0x04000000;
} // namespace DispatchTones

// -- screens e to l --

namespace EditMenuTones {
// The duplicate-names warning's text on its pale red card.
inline constexpr QRgb warningText = 0xFF991B1B;
// The amber of a featured item's star and of a chosen row's check.
inline constexpr QRgb amber = 0xFFF59E0B;
// The discount pill on an item tile.
inline constexpr QRgb discountFill = 0xFFFFEDD5;
inline constexpr QRgb discountBorder = 0xFFFDBA74;
inline constexpr QRgb discountInk = 0xFF9A3412;
// The dark ink at 8 of 255: one of the two layers of a tile's shadow.
inline constexpr QRgb tileShadow = 0x08111827;
// The dark ink at 30 of 255 under the row being dragged.
inline constexpr QRgb liftedShadow = 0x1E111827;
} // namespace EditMenuTones

namespace FeedbackTones {
inline constexpr QRgb pageBackground = 0xFFF4F5F7;
// The rating star on its yellow pill.
inline constexpr QRgb ratingStar = 0xFFB48309;
} // namespace FeedbackTones

namespace MenuItemEditorTones {
inline constexpr QRgb badgeInk = 0xFF1F2937;
// A danger chip's text and icon while it cannot be pressed.
inline constexpr QRgb dangerDisabled = 0xFFF87171;
// The soft shadow under a chosen day chip (black at 30 of 255).
inline constexpr QRgb chipShadow = 0x1E000000;
} // namespace MenuItemEditorTones

namespace EditTemplateTones {
inline constexpr QRgb fieldFill = 0xFFFAFAFA;
inline constexpr QRgb optionFill = 0xFFFCFCFD;
inline constexpr QRgb optionBorder = 0xFFEEF0F3;
} // namespace EditTemplateTones

namespace InventoryTones {
// The near-black of the icons on the primary-tinted tiles.
inline constexpr QRgb iconInk = 0xFF1F2937;
inline constexpr QRgb readOnlyFieldFill = 0xFFECEEF1;
// The dark ink at 14 of 255 under the selected tab.
inline constexpr QRgb selectedTabShadow = 0x0E111827;
// One of the three rings of a panel's soft shadow (the dark ink at 5 of 255).
inline constexpr QRgb panelShadow = 0x05111827;
} // namespace InventoryTones

namespace LiveOrdersTones {
// The bell's round badge on the incoming order prompt.
inline constexpr QRgb incomingBadgeFill = 0xFFFFF7ED;
inline constexpr QRgb incomingBadgeBorder = 0xFFFED7AA;
// The payment notice when the customer sent a screenshot.
inline constexpr QRgb paymentNoticeFill = 0xFFECFDF3;
} // namespace LiveOrdersTones

// -- screens m to z --

namespace SettingsTones {
// The slate tile that groups a card's branch rows, its border, and slate hint text.
inline constexpr QRgb tileFill = 0xFFF8FAFC;
inline constexpr QRgb tileBorder = 0xFFE2E8F0;
inline constexpr QRgb slateInk = 0xFF64748B;
inline constexpr QRgb radioRing = 0xFFCBD5E1;
// The section frame's faint shadow and the tints it mixes into its edge and fill.
inline constexpr QRgb frameShadow = 0x060F172A;
inline constexpr QRgb frameEdgeTint = 0xFFF1F2F4;
inline constexpr QRgb frameFillTint = 0xFFFCFCFD;
// Opening hours: the "Cross midnight" and "Unsaved" badges.
inline constexpr QRgb crossMidnight = 0xFF4F46E5;
inline constexpr QRgb unsaved = 0xFFD97706;
// The colour picker's square: white and black fading to nothing, and the hue bar's stops.
inline constexpr QRgb clearWhite = 0x00FFFFFF;
inline constexpr QRgb clearBlack = 0x00000000;
inline constexpr QRgb hueStops[7] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
} // namespace SettingsTones

namespace RiderDetailTones {
// Each stat tone: ink, tint and border.
inline constexpr QRgb greenTint = 0xFFEAFBF0;
inline constexpr QRgb greenBorder = 0xFFBBF7D0;
inline constexpr QRgb amberTint = 0xFFFFF7E6;
inline constexpr QRgb amberBorder = 0xFFFDE68A;
inline constexpr QRgb redTint = 0xFFFFEDEE;
inline constexpr QRgb indigo = 0xFF4F46E5;
inline constexpr QRgb indigoTint = 0xFFEEF2FF;
inline constexpr QRgb indigoBorder = 0xFFC7D2FE;
inline constexpr QRgb violet = 0xFF7C3AED;
inline constexpr QRgb violetTint = 0xFFF5F3FF;
inline constexpr QRgb violetBorder = 0xFFDDD6FE;
inline constexpr QRgb orangeTint = 0xFFFFF1E8;
inline constexpr QRgb orangeBorder = 0xFFFFD7BA;
inline constexpr QRgb teal = 0xFF0F766E;
inline constexpr QRgb tealTint = 0xFFE9FBF7;
inline constexpr QRgb tealBorder = 0xFF99F6E4;
} // namespace RiderDetailTones

namespace WalkInTones {
// The pending-order banner, the grey of a cart line or option group, the chosen option's
// border, and the cart bar's shadow.
inline constexpr QRgb pendingFill = 0xFFFFF7ED;
inline constexpr QRgb pendingBorder = 0xFFFED7AA;
inline constexpr QRgb groupFill = 0xFFFAFAFA;
inline constexpr QRgb chosenBorder = 0xFFF59E0B;
inline constexpr QRgb barShadow = 0x0A111827;
} // namespace WalkInTones

namespace PromotionsTones {
// The page wash behind the banner list, and a disabled slot's ink.
inline constexpr QRgb pageWash = 0xFFEEEFF1;
inline constexpr QRgb disabledInk = 0xFFC4C8CE;
} // namespace PromotionsTones

namespace RecipeTones {
// A menu row under the mouse.
inline constexpr QRgb rowHover = 0xFFFCFCFD;
} // namespace RecipeTones

namespace TaxTones {
// The "Inactive" pill's ink.
inline constexpr QRgb inactiveInk = 0xFFB91C1C;
} // namespace TaxTones

// Soft black shadows of cards and sheets in these screens.
namespace ScreenShadowTones {
inline constexpr QRgb cardShadow = 0x0E000000;
inline constexpr QRgb sheetShadow = 0x14000000;
} // namespace ScreenShadowTones

// -- shell and navigation --
namespace ShellTones {
// The drawer's own grey behind its items, and an item's face under the mouse.
inline constexpr QRgb drawerBackground = 0xFFF7F7F7;
inline constexpr QRgb drawerItemHover = 0xFFFAFAFA;
// The drawer's scroll thumb: the dark text colour at 22 %.
inline constexpr QRgb drawerScrollThumb = 0x38111827;
// The dimming behind a dialog the navigator hosts.
inline constexpr QRgb dialogScrim = 0x8A000000;
} // namespace ShellTones
