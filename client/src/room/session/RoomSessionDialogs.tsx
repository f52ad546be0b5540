// The Room dialogs the root shows over the workspace: the Room dialog and the join preview.
import type { Copy } from '../../text/copy';
import type { DataIndex } from '../../data/types';
import type { LocalPreferences } from '../../preferences/preferences';
import { defaultDirectoryQuery } from '../directory/directoryQuery';
import { PublicDirectory } from '../directory/PublicDirectory';
import { JoinPreviewDialog } from './JoinPreviewDialog';
import { RoomDialog } from './RoomDialog';
import type { JoinPreviewTarget, RoomDialogKind } from './roomSessionReducer';
import type { RoomSession } from './useRoomSession';

export interface RoomSessionDialogsProps {
  readonly copy: Copy;
  readonly session: RoomSession;
  readonly preferences: LocalPreferences;
  readonly index: DataIndex;
  readonly currentMapId: string;
  readonly roomDialog: RoomDialogKind | null;
  readonly onCloseRoomDialog: () => void;
  readonly joinPreview: JoinPreviewTarget | null;
}

export function RoomSessionDialogs({
  copy,
  session,
  preferences,
  index,
  currentMapId,
  roomDialog,
  onCloseRoomDialog,
  joinPreview,
}: RoomSessionDialogsProps) {
  if (roomDialog !== null) {
    const directoryQuery =
      session.directoryQuery ?? defaultDirectoryQuery(preferences.defaultMode, preferences.language, currentMapId);
    return (
      <RoomDialog
        kind={roomDialog}
        copy={copy}
        index={index}
        currentMapId={currentMapId}
        currentMode={preferences.defaultMode}
        language={preferences.language}
        error={session.roomError}
        onClose={() => {
          // A fresh find starts from the defaults again; a refused join reopens without closing.
          if (roomDialog === 'find') session.setDirectoryQuery(null);
          onCloseRoomDialog();
        }}
        onCreate={(body) => void session.createRoom(body)}
        onJoin={(text) => void session.joinByInvite(text)}
        renderDirectory={() => (
          <PublicDirectory
            copy={copy}
            language={preferences.language}
            index={index}
            state={directoryQuery}
            refreshVersion={session.directoryRefreshVersion}
            error={session.roomError}
            onState={session.setDirectoryQuery}
            onJoin={(roomId) => void session.joinFromDirectory(roomId)}
            baseUrl={session.baseUrl}
          />
        )}
      />
    );
  }
  if (joinPreview !== null) {
    return (
      <JoinPreviewDialog
        copy={copy}
        target={joinPreview}
        mapName={
          index.mapManifests.find((map) => map.id === joinPreview.preview.mapId)?.displayName ??
          joinPreview.preview.mapId
        }
        displayName={preferences.displayName}
        color={preferences.color}
        onClose={() => session.closeJoinPreview(joinPreview)}
        onJoin={(profile) => session.joinPreviewedRoom(joinPreview, profile)}
      />
    );
  }
  return null;
}
