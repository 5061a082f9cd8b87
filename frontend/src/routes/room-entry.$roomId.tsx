import { createFileRoute } from '@tanstack/react-router';
import { RoomConsolePage } from '../room-entry/RoomConsolePage';

export const Route = createFileRoute('/room-entry/$roomId')({ component: RoomEntryRoute });

function RoomEntryRoute() {
  const { roomId } = Route.useParams();
  return <RoomConsolePage roomParam={roomId} />;
}
