// The map stage as the shell mounts it: the source, the selection, the chat's references and what the view shows from
// the providers, and the centring on a new own capture.
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useChatInForce } from '../room/chat/chatContext';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { useCopy } from '../text/useCopy';
import { MapStage } from '../workspace/MapStage';
import { useArmedTool, useSelectionInForce } from '../workspace/selectionContext';
import { useCaptureCentring } from '../workspace/useCaptureCentring';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { useWorkspaceViewInForce } from '../workspace/workspaceViewContext';

export interface MapStageMountProps {
  /** A tap that selected something (the mobile layout opens the display drawer). */
  readonly onTouchSelect: () => void;
}

export function MapStageMount({ onTouchSelect }: MapStageMountProps) {
  const source = useWorkspaceSourceInForce();
  const { view } = useWorkspaceViewInForce();
  // The stored newest own screenshot position, which the view may centre on.
  const { lastSelfPosition } = useLocalIntegrationInForce().nativeState;
  const { preferences } = usePreferencesInForce();
  const pick = useSelectionInForce();
  const armedTool = useArmedTool();
  const chat = useChatInForce();
  const copy = useCopy();
  useCaptureCentring(lastSelfPosition, source.manifest.id, preferences.centerSelfPositionOnCapture, view.focusOn);
  return (
    <MapStage
      source={source}
      preferences={preferences}
      copy={copy}
      style={view.aerial.style}
      aerialPercent={view.aerial.aerialPercent}
      floorId={view.floorId}
      shownSpawns={view.shownSpawns}
      shownTransits={view.shownTransits}
      shownExtracts={view.shownExtracts}
      selectionId={view.selectionId}
      armedTool={armedTool}
      fitVersion={view.fitVersion}
      focusCoordinate={view.focusCoordinate}
      focusVersion={view.focusVersion}
      onToggleTool={pick.toggleTool}
      onSelect={pick.selectFromMap}
      onReferencePin={chat.referencePin}
      onReferenceTask={chat.referenceTask}
      onTouchSelect={onTouchSelect}
    />
  );
}
