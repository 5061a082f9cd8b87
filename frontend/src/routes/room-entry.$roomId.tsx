import { createFileRoute, redirect } from '@tanstack/react-router';
import { parseRoomId } from '../room-entry/routeParam';
import { RemoteRoomServices } from '../room-entry/remoteServices';
import { RoomConsolePage } from '../room-entry/RoomConsolePage';

export const Route = createFileRoute('/room-entry/$roomId')({
  beforeLoad: ({ params }) => {
    if (parseRoomId(params.roomId) === null) throw redirect({ to: '/rooms', replace: true });
  },
  component: RoomEntryRoute,
});

function RoomEntryRoute() {
  const { roomId } = Route.useParams();
  const id = parseRoomId(roomId);
  // A fresh page for every room id.
  return id === null ? null : (
    <RemoteRoomServices>
      <RoomConsolePage key={id} roomId={id} />
    </RemoteRoomServices>
  );
}
