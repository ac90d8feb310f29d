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
  ChatBubble, HeartOutline, Star, MusicNote, Camera, Smile, Microphone, Cake, Coffee, Aeroplane, Paw, Sun,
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
  NotificationsActive, StarFilled, Briefcase, House, HeartFilled, Book, Football, Gear, LightBulb, Palette, Folder,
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
  // Adding, editing and removing.
  Add, AddCircle, RemoveCircle, Clear, ClearAll, Copy, Undo, Refresh, Sync, Forward, SaveAlt, Upload,
  DeleteSweep, DeleteForever, DeleteOutline, AddLink, LinkOff, AddComment, EditNote, AddTask, AddPicture,
  Sort, SortByAlpha, DragHandle, ToTop, FindReplace, MagicWand, Brush, Tune, Cancel,
  // Arrows and view controls.
  ArrowForward, ArrowUp, ArrowDown, ArrowSouth, ArrowOutgoing, ArrowIncoming, ReturnArrow, ChevronLeft,
  ChevronUp, ExpandMore, ExpandLess, MoreHoriz, Fullscreen, FullscreenExit, ZoomIn, ZoomOut, OpenInBrowser,
  AspectRatio, ScreenRotation,
  // Media, calls and the camera.
  MicOff, Movie, PlayCircle, PlaylistAdd, PlaylistRemove, Repeat, Stop, VideoLibrary, Videocam, VideocamOff,
  VolumeDown, Forward10, Replay10, SlowMotionVideo, AvTimer, CallEnd, PhoneInTalk, Phone, Dialpad, GraphicEq,
  Cast, LiveTv, CameraAlt, SwitchCamera, FlashOn, FlashOff, Picture, PhotoAlbum, PhotoLibrary, Gif,
  MotionPhotos, PlusTwo, File, CollectionsBookmark, Wallpaper, OpenHand, RaisedHand, WavingHand,
  // Messages, texts and marks.
  ChatOutline, Mail, MailOutline, ForwardToInbox, MailUnread, MoveToInbox, Bold, Quote, TextFields, Title,
  Notes, Code, Translate, Summarize, Sparkle, Poll, Tag, Label, Article, StickyNote, QuickReply, Web,
  CheckBox, CheckBoxBlank, RadioOff, RadioOn, CheckCircle, FactCheck, BookmarkAdd, BookmarkRemove, Bookmarks,
  EmojiFace, FaceRetouching, NotificationsPaused, AutoDelete, Flag, Gavel, Block, ThumbUp, ThumbDown,
  FolderShared,
  // People, accounts and security.
  PersonAdd, PersonAddDisabled, PersonOff, PersonSearch, GroupAdd, Groups, AdminPanel, ManageAccounts, Badge,
  Logout, LockOpen, LockOutline, AccessKey, Password, PlainShield, ShieldCrossed, Policy, PremiumBadge,
  // Money, shops, gifts and statistics.
  Money, Payments, CreditCard, Wallet, Receipt, Redeem, Gift, StarPaid, Storefront, ShopFront, Store,
  AddBusiness, ShoppingBag, EmptyCart, CartCheckout, Box, Warehouse, ClipboardReturn, PriceTag, TrendingUp,
  BarChart, PieChart, Bolt, Speed, Infinity,
  // Places and services.
  LocationOn, Map, MyLocation, Navigation, NearMe, TravelExplore, Globe, Language, City, Taxi, Hotel,
  Restaurant, MedicalServices, MedicalInformation, Handyman, Wrench, School, TheaterMasks, Luggage,
  ShareLocation, Hub,
  // Devices, system and time.
  Android, Apple, Computer, Laptop, OtherDevices, Devices, Smartphone, SimCard, BatteryCharging, BatteryFull,
  Tethering, CloudOff, CloudUpload, CleaningServices, ErrorOutline, Help, HelpOutline, InfoOutline, History,
  Hourglass, Event, DateRange, CalendarMonth, Bedtime, SearchOff,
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
// The glyph as a one-character text, for a label or a painter whose font is iconFont().
QString iconText(Icon icon);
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
