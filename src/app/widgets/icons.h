#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The icons of every view: glyphs of the Material Icons font, which is compiled into the
// program as a resource and registered on first use. Each icon is a name in the table below;
// a view asks for it in a colour and a size when it paints, so a theme change is one repaint
// away. UI thread only (fonts and pixmaps belong to the GUI thread).
namespace norvel {

enum class Icon {
  // The doodles of the chat pattern, in pattern order.
  ChatBubble, Heart, Star, MusicNote, Camera, Smile, Microphone, Cake, Coffee, Aeroplane, Paw, Sun,
  Headphones, Gamepad, Flower, PartyPopper, Send, Moon,
  // Controls.
  Bookmark, Reply, Play, Pause, Previous, Next, Close, MapPin, Compose, Back, ChevronRight, Check,
  OpenInNew, Eye, EyeOff, Backspace,
  // Symbols of screens and rows.
  Key, Sms, Lock, Person, At, QrCode, Info, Warning, Shield,
  // The chat lists.
  Forum, Archive, Campaign, Group, Verified, VolumeOff, PushPin, Done, DoneAll, Schedule, Error,
  // The home: its tabs, header and folder rail.
  ChatBubbleFilled, Grid, GridOutline, AccountCircle, PersonOutline, Menu, Search, Robot, MarkChatUnread,
  BellRinging, StarFilled, Briefcase, House, HeartFilled, Book, Football, Gear, LightBulb, Palette, Folder,
  // Settings pages.
  Timer,
  // The chat screen.
  Keyboard, KeyboardHide, Call, MoreVert,
  // The composer.
  AttachFile, Edit, Link, Mic, NotificationsOff,
  // The media viewers.
  Download, Share,
  // The chat menu and the new-chat forms.
  VolumeUp, Unarchive, CreateNewFolder, MarkChatRead, Delete, AddPhoto,
  Count  // not an icon: the number of icons
};
constexpr int kPatternIconCount = 18;

// The font's name of the glyph and its code point (the font's own table of names).
struct IconGlyph {
  Icon icon;
  const char* name;
  char16_t codePoint;
};
const IconGlyph& glyphOf(Icon icon);
// Every icon the views use, in the order of the enumeration.
const IconGlyph* iconTable(int* count);

// The icon font at `pixelSize`; its family is registered on the first call.
QFont iconFont(double pixelSize);

// Draws `icon` filling `box` (the glyph's em square) in `colour`.
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);
// The same glyph drawn as its outline only (the font has no outlined set).
void paintIconOutline(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);
// The icon as a picture of `size` x `size` device-independent pixels, at the screen's density.
QPixmap iconPixmap(Icon icon, const QColor& colour, int size);
QIcon icon(Icon icon, const QColor& colour, int size);

}  // namespace norvel
