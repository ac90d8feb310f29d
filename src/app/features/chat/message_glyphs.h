#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace norvel {

// The glyphs of the program's icon font (icons.h) that only the chat screen's menus, sheets and
// selection bar draw, by their code points in that font. Drawn like the shared icons: in a colour of the
// theme, filling their box.
enum class MessageGlyph : char16_t {
  Forward = 0xe154,        // forward
  Delete = 0xe872,         // delete
  Copy = 0xe14d,           // content_copy
  History = 0xe889,        // history
  DeleteForever = 0xe92b,  // delete_forever
  Refresh = 0xe5d5,        // refresh
  Quote = 0xe244,          // format_quote
  Bold = 0xe238,           // format_bold
  AutoDelete = 0xea4c,     // auto_delete
  Translate = 0xe8e2,      // translate
  Summarize = 0xf071,      // summarize
  PhotoLibrary = 0xe413,   // photo_library
  Stop = 0xe047,           // stop
  Gif = 0xe908,            // gif
  PlaylistAdd = 0xe03b,    // playlist_add
  PlaylistRemove = 0xeb80, // playlist_remove
  CheckCircle = 0xe86c,    // check_circle
  Flag = 0xe153,           // flag
  Gavel = 0xe90e,          // gavel
  Block = 0xe14b,          // block
  PersonSearch = 0xf106,   // person_search
  Code = 0xe86f,           // code
  FactCheck = 0xf0c5,      // fact_check
  EditNote = 0xe745,       // edit_note
  AddTask = 0xf23a,        // add_task
  Sparkle = 0xe65f,        // auto_awesome
  Reply = 0xe15e,          // reply
  Edit = 0xe254,           // mode_edit
  Star = 0xe83a,           // star_border
  StarFilled = 0xe838,     // star
  PushPin = 0xf10d,        // push_pin
  Link = 0xe157,           // link
  DoneAll = 0xe877,        // done_all
  Share = 0xe80d,          // share
  Download = 0xe2c4,       // file_download
  SaveAlt = 0xe171,        // save_alt
  HeartOutline = 0xe87e,   // favorite_border
  StarPaid = 0xe8d0,       // stars
  // The chat menu and its sheets.
  VolumeOff = 0xe04f,            // volume_off
  VolumeUp = 0xe050,             // volume_up
  Videocam = 0xe04b,             // videocam
  GraphicEq = 0xe1b8,            // graphic_eq
  Search = 0xe8b6,               // search
  FolderShared = 0xe2c9,         // folder_shared
  ToTop = 0xe25a,                // vertical_align_top
  CalendarMonth = 0xebcc,        // calendar_month
  ShareLocation = 0xf05f,        // share_location
  StickyNote = 0xf1fc,           // sticky_note_2
  MoveToInbox = 0xe168,          // move_to_inbox
  NotificationsPaused = 0xe7f8,  // notifications_paused
  NotificationsActive = 0xe7f7,  // notifications_active
  NotificationsOff = 0xe7f6,     // notifications_off
  Schedule = 0xe8b5,             // schedule
  Wallpaper = 0xe1bc,            // wallpaper
  CleaningServices = 0xf0ff,     // cleaning_services
  DateRange = 0xe916,            // date_range
  DeleteOutline = 0xe92e,        // delete_outline
  Timer = 0xe425,                // timer
  ChevronRight = 0xe5cc,         // chevron_right
  Call = 0xe0b0,                 // call
  SimCard = 0xe32b,              // sim_card
  // The media gallery.
  OpenInNew = 0xe89e,            // open_in_new
  ChatOutline = 0xe0b7,          // chat
  MoreVert = 0xe5d4,             // more_vert
  PlayCircle = 0xe038,           // play_circle_filled
  PlayArrow = 0xe037,            // play_arrow
  Pause = 0xe034,                // pause
  Check = 0xe5ca,                // check
  Close = 0xe5cd,                // close
  Fullscreen = 0xe5d0,           // fullscreen
  FullscreenExit = 0xe5d1,       // fullscreen_exit
  Speed = 0xe9e4,                // speed
};

// Draws the glyph filling `box`; `outlined` draws only its outline.
void paintGlyph(QPainter& painter, MessageGlyph glyph, const QRectF& box, const QColor& colour, bool outlined = false);
QPixmap glyphPixmap(MessageGlyph glyph, const QColor& colour, int size);

}  // namespace norvel
